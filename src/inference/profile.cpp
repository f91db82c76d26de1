#include "inference/profile.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/policies/policy.hpp>
#include <boost/math/tools/toms748_solve.hpp>

namespace mutfreq::inference {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// Errors of Boost.Math come back as values (the solver's last bracket), never as exceptions.
using quiet_policy = boost::math::policies::policy<
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>,
    boost::math::policies::domain_error<boost::math::policies::ignore_error>>;

// TOMS 748 converges in a handful of steps on these smooth monotone functions; the cap only stops
// a solve whose bracket cannot shrink further in floating point.
constexpr std::uintmax_t MAX_SOLVER_STEPS = 200;
// The multiplier is solved to this fraction of its natural scale G / |w| (G: the weight of all
// wells), i.e. to the precision the rates it determines can be computed with.
constexpr double MULTIPLIER_TOLERANCE = 0x1p-50;
// The ends of an interval are solved to this absolute error on the log scale (log rate, log odds),
// i.e. to about 1e-12 relative to the end itself.
constexpr double END_TOLERANCE = 1e-12;
// The log scales are searched within +-700: e^700 is far inside the double range, and no data set
// that fits in memory has a likelihood that is flat out to 1e-304 or 1e304.
constexpr double LOG_LIMIT = 700;
// First step of the bracket search on the log scale (a factor e^0.25 = 1.28); it doubles on every
// step, so any end within the search range is bracketed in a few dozen evaluations at most.
constexpr double FIRST_LOG_STEP = 0.25;
// Where an estimate is at an edge of the parameter space (fraction 0 or 1, total rate infinite),
// the search for a point inside the interval starts at this log odds (fraction 4e-18 or 1 - 4e-18)
// and walks outwards in steps of the same size until the deviance is below the quantile.
constexpr double EDGE_LOG_START = 40;

struct absolute_tolerance {
    double width;
    bool operator()(double a, double b) const { return std::fabs(b - a) <= width; }
};

// Whether TOMS 748 ended with a bracket it was asked for: finite ends within the tolerance, or
// (where the bracket cannot shrink in floating point) adjacent doubles, before the step cap.
bool solved(const std::pair<double, double> &root, std::uintmax_t steps,
            const absolute_tolerance &tolerance) {
    if (!std::isfinite(root.first) || !std::isfinite(root.second)) {
        return false;
    }
    return tolerance(root.first, root.second) || steps < MAX_SOLVER_STEPS ||
           std::nextafter(root.first, root.second) == root.second;
}

// The linear constraint sum_i w_i rate_i = target, one weight per allele of the model. An allele of
// weight 0 is not constrained and stays at its maximum.
struct linear_constraint {
    std::span<const double> weight;
    double target;
};

// The constrained maximum is found in four steps, each a function below:
//   1. multiplier_range_of: the open range (lo, hi) of the multiplier mu in which every seen
//      allele has a finite rate, and which never-seen allele, if any, holds each end;
//   2. the ends held by a never-seen allele: where the excess at such an end already has the sign
//      of the far side, the maximum lies at that end with the allele taking up the slack;
//   3. step_out: from a start point, steps towards the sign change of the excess until it is
//      bracketed;
//   4. solve_multiplier: TOMS 748 on the bracket.
// record_maximum then stores the multiplier for the next call's warm start and sums the
// log-likelihood at the rates the last evaluation of the excess left in the workspace.

// Where the multiplier may lie. mu is confined to (lo, hi) where every seen allele has a finite
// rate: l_i' = mu w_i must lie above -U_i. A never-seen allele bounds mu at -G / w_i, never more
// tightly than a seen allele of the same weight; where it is the binding bound (no seen allele on
// that side) it takes up whatever the others leave of the constraint at that bound (`lo_linear`,
// `hi_linear`, and the allele's index).
struct multiplier_range {
    double lo = -INF;
    double hi = INF;
    bool lo_linear = false;
    bool hi_linear = false;
    std::size_t lo_never_index = 0;
    std::size_t hi_never_index = 0;
    double scale = 0; // max_i G_i / |w_i|: the natural scale of mu
};

// Requires one weight per allele. Guarantees lo <= 0 <= hi (infinite where nothing bounds mu on
// that side); lo_never_index and hi_never_index are the alleles' count where no never-seen allele
// bounds that side. !(lo < hi) means a saturated allele on each side of the constraint.
multiplier_range multiplier_range_of(const subject_model &model, const linear_constraint &c) {
    const std::size_t n = model.alleles.size();
    double lo_seen = -INF, lo_never = -INF, hi_seen = INF, hi_never = INF;
    multiplier_range range;
    range.lo_never_index = n;
    range.hi_never_index = n;
    for (std::size_t i = 0; i < n; ++i) {
        const allele_wells &a = model.alleles[i];
        const double w = c.weight[i];
        if (w == 0) {
            continue;
        }
        range.scale = std::max(range.scale, a.well_weight / std::fabs(w));
        if (never_seen(a)) {
            const double bound = -a.well_weight / w;
            if (w > 0 && bound > lo_never) {
                lo_never = bound;
                range.lo_never_index = i;
            } else if (w < 0 && bound < hi_never) {
                hi_never = bound;
                range.hi_never_index = i;
            }
        } else if (w > 0) {
            lo_seen = std::max(lo_seen, -a.unseen_weight / w);
        } else {
            hi_seen = std::min(hi_seen, -a.unseen_weight / w);
        }
    }
    range.lo_linear = lo_never > lo_seen;
    range.hi_linear = hi_never < hi_seen;
    range.lo = std::max(lo_seen, lo_never);
    range.hi = std::min(hi_seen, hi_never);
    return range;
}

// sum_i w_i rate_i(mu) - target, decreasing in mu, with never-seen alleles held at 0 and alleles
// of weight 0 at their maximum. Each evaluation leaves the rates at mu in work.rate (and starts
// each allele's solve from the rate left there by the previous one): the caller's maximum is read
// from the rates of the last evaluation. +-infinity where a rate runs off to infinity.
struct constraint_excess {
    const subject_model &model;
    const linear_constraint &c;
    profile_workspace &work;

    double operator()(double mu) const {
        double sum = -c.target;
        for (std::size_t i = 0; i < model.alleles.size(); ++i) {
            const double w = c.weight[i];
            if (never_seen(model.alleles[i]) || w == 0) {
                work.rate[i] = w == 0 ? model.ml_rate[i] : 0.0;
                continue;
            }
            const double r = rate_at_slope(model.g, model.alleles[i], mu * w, work.rate[i]);
            if (std::isinf(r)) {
                return w > 0 ? INF : -INF;
            }
            work.rate[i] = r;
            sum += w * r;
        }
        return sum;
    }
};

// Keeps mu for the next call's warm start and returns the summed log-likelihood at the rates in
// work.rate; with a slack (> 0) the never-seen allele `slack_index` takes that rate and its line
// -G rate enters the sum.
double record_maximum(const subject_model &model, const linear_constraint &c,
                      profile_workspace &work, double mu, std::size_t slack_index, double slack) {
    work.multiplier = mu;
    work.has_multiplier = true;
    double sum = 0;
    for (std::size_t i = 0; i < model.alleles.size(); ++i) {
        sum += c.weight[i] == 0 ? allele_log_likelihood_max(model.g, model.alleles[i])
                                : allele_log_likelihood(model.g, model.alleles[i], work.rate[i]);
    }
    if (slack_index < model.alleles.size() && slack > 0) {
        work.rate[slack_index] = slack;
        sum -= model.alleles[slack_index].well_weight * slack;
    }
    return sum;
}

// Where the search for the sign change starts: the previous call's multiplier where it lies in
// the range (neighbouring points of a profile have neighbouring multipliers), else 0 (the
// unconstrained maximum) where it lies inside; where 0 is an end, halfway from 0 to the other end
// (1 where that end is an infinite upper end).
double start_point(const multiplier_range &range, const profile_workspace &work) {
    if (work.has_multiplier && work.multiplier > range.lo && work.multiplier < range.hi) {
        return work.multiplier;
    }
    if (range.lo < 0 && range.hi > 0) {
        return 0;
    }
    if (range.lo == 0) {
        return std::isfinite(range.hi) ? 0.5 * range.hi : 1.0;
    }
    return 0.5 * range.lo;
}

// A bracket of the root of the excess: excess(a) = fa > 0 > fb = excess(b), a < b. An end not yet
// found is NaN.
struct multiplier_bracket {
    double a = NAN;
    double fa = NAN;
    double b = NAN;
    double fb = NAN;
    bool complete() const { return !std::isnan(a) && !std::isnan(b); }
};

// One way along the multiplier's axis: up (towards hi) where the excess is positive at the start,
// down (towards lo) where it is negative. Each move is written as a search in that direction
// writes it (x + d up, x - d down), so a search down does the floating-point operations of its
// mirror image and not those of a negated copy.
struct search_direction {
    bool up;
    double advance(double from, double distance) const {
        return up ? from + distance : from - distance;
    }
    double distance(double from, double to) const { return up ? to - from : from - to; }
    bool ahead(double x, double from) const { return up ? x > from : x < from; }
    // The excess at a point short of the root, seen from the start.
    bool short_of_root(double f) const { return up ? f > 0 : f < 0; }
};

// At most this many steps out, and as many pulls back from a step too far: more than the halvings
// or doublings that span the doubles (2^-1074 to 2^1024), so a search ends because its steps stop
// moving or overflow, not at the cap.
constexpr int MAX_PROBES = 2200;

// Steps from mu0 (excess f0 != 0, mu0 in the range) towards the side where the excess changes
// sign: halving the distance to a finite end of the range (near which the excess runs off to
// infinity), doubling the step otherwise. A trial past what the rates can represent (an infinite
// excess) is pulled back halfway towards the last point. Requires `bracket` to hold the ends
// already known (a linear end); returns the point where the excess is exactly 0 if a step lands on
// one. Otherwise guarantees `bracket` holds mu0 or a point beyond it on the start's side, and on
// the far side the first point found there, or NaN where none was found before the steps ran out
// or stopped moving.
template <class Excess>
std::optional<double> step_out(const Excess &excess, double mu0, double f0,
                               const multiplier_range &range, multiplier_bracket &bracket) {
    const search_direction direction{f0 > 0};
    const double end = direction.up ? range.hi : range.lo;
    double &inner = direction.up ? bracket.a : bracket.b;
    double &f_inner = direction.up ? bracket.fa : bracket.fb;
    double &outer = direction.up ? bracket.b : bracket.a;
    double &f_outer = direction.up ? bracket.fb : bracket.fa;
    inner = mu0;
    f_inner = f0;
    double step = 1 + std::fabs(mu0);
    for (int j = 0; std::isnan(outer) && j < MAX_PROBES; ++j) {
        double next = std::isfinite(end)
                          ? direction.advance(inner, 0.5 * direction.distance(inner, end))
                          : direction.advance(inner, step);
        step *= 2;
        double f = excess(next);
        for (int k = 0; std::isinf(f) && k < MAX_PROBES; ++k) {
            next = direction.advance(inner, 0.5 * direction.distance(inner, next));
            f = excess(next);
        }
        if (!direction.ahead(next, inner)) {
            break;
        }
        if (direction.short_of_root(f)) {
            inner = next;
            f_inner = f;
        } else if (f == 0) {
            return next;
        } else {
            outer = next;
            f_outer = f;
        }
    }
    return std::nullopt;
}

// TOMS 748 on a complete bracket, to MULTIPLIER_TOLERANCE of mu's natural scale. Returns the
// midpoint of the final bracket with the rates at it left in work.rate (or, where a rate at the
// midpoint is infinite in floating point, the rates at the end of the first bracket with the
// smaller excess); nothing where the solve did not converge.
template <class Excess>
std::optional<double> solve_multiplier(const Excess &excess, const multiplier_bracket &bracket,
                                       double scale) {
    std::uintmax_t steps = MAX_SOLVER_STEPS;
    const absolute_tolerance tolerance{MULTIPLIER_TOLERANCE * scale};
    const auto root = boost::math::tools::toms748_solve(
        excess, bracket.a, bracket.b, bracket.fa, bracket.fb, tolerance, steps, quiet_policy());
    if (!solved(root, steps, tolerance)) {
        return std::nullopt;
    }
    const double mu = 0.5 * (root.first + root.second);
    if (std::isinf(excess(mu))) {
        excess(std::fabs(bracket.fa) < std::fabs(bracket.fb) ? bracket.a : bracket.b);
    }
    return mu;
}

// max of sum_i l_i(rate_i) subject to the constraint; the rates at the maximum are left in
// work.rate (the never-seen allele's share of the constraint, where it takes one, included). NaN
// where the multiplier's solve failed.
double constrained_max(const subject_model &model, const linear_constraint &c,
                       profile_workspace &work) {
    const std::size_t n = model.alleles.size();
    if (work.rate.size() != n) {
        work.rate.assign(n, 0.0);
    }
    const multiplier_range range = multiplier_range_of(model, c);
    if (!(range.lo < range.hi)) {
        // A saturated allele on each side of the constraint: both grow without bound in the
        // required ratio and the constrained supremum is the unconstrained one.
        return model.max_log_likelihood;
    }
    const constraint_excess excess{model, c, work};
    const auto finish = [&](double mu, std::size_t slack_index, double slack) {
        return record_maximum(model, c, work, mu, slack_index, slack);
    };

    multiplier_bracket bracket;
    if (range.lo_linear) {
        const double f = excess(range.lo);
        if (f <= 0) {
            return finish(range.lo, range.lo_never_index, -f / c.weight[range.lo_never_index]);
        }
        bracket.a = range.lo;
        bracket.fa = f;
    }
    if (range.hi_linear) {
        const double f = excess(range.hi);
        if (f >= 0) {
            return finish(range.hi, range.hi_never_index, f / -c.weight[range.hi_never_index]);
        }
        bracket.b = range.hi;
        bracket.fb = f;
    }

    const double mu0 = start_point(range, work);
    const double f0 = excess(mu0);
    if (f0 == 0) {
        return finish(mu0, n, 0);
    }
    if (const std::optional<double> root = step_out(excess, mu0, f0, range, bracket)) {
        return finish(*root, n, 0);
    }
    if (!bracket.complete()) {
        // No sign change within what the rates can represent: the nearest point reached stands.
        const double mu = std::isnan(bracket.a) ? bracket.b : bracket.a;
        excess(mu);
        return finish(mu, n, 0);
    }
    if (const std::optional<double> mu = solve_multiplier(excess, bracket, range.scale)) {
        return finish(*mu, n, 0);
    }
    // The constrained maximum is unknown; a NaN makes the deviance, and the figure that needs it,
    // an error rather than a number.
    return NAN;
}

// Where D stays <= q, starting from `inside` (D(inside) <= q) and stepping in `direction` (+1 or
// -1) on a log scale: the crossing D = q, or `limit` when D stays <= q up to it.
template <class Deviance>
double crossing(const Deviance &deviance, double inside, double direction, double limit, double q) {
    const auto above = [&](double x) { return deviance(x) - q; };
    double x = inside;
    double fx = above(x);
    if (std::isnan(fx)) {
        return NAN;
    }
    double step = FIRST_LOG_STEP;
    for (;;) {
        double next = x + direction * step;
        step *= 2;
        if (direction > 0 ? next >= limit : next <= limit) {
            next = limit;
        }
        double fn = above(next);
        for (int k = 0; std::isinf(fn) && k < 64; ++k) {
            next = x + 0.5 * (next - x);
            fn = above(next);
        }
        if (std::isnan(fn)) {
            return NAN; // never taken as "inside": the end is unknown, not unbounded
        }
        if (fn > 0) {
            std::uintmax_t steps = MAX_SOLVER_STEPS;
            const bool up = next > x;
            const absolute_tolerance tolerance{END_TOLERANCE};
            const auto root =
                boost::math::tools::toms748_solve(above, up ? x : next, up ? next : x, up ? fx : fn,
                                                  up ? fn : fx, tolerance, steps, quiet_policy());
            return solved(root, steps, tolerance) ? 0.5 * (root.first + root.second) : NAN;
        }
        if (next == limit) {
            return limit;
        }
        x = next;
        fx = fn;
    }
}

// A point with D <= q, walking from `start` in `direction` in steps of EDGE_LOG_START: used where
// the estimate is at an edge (D falls towards the edge); `limit` if none is found before it.
template <class Deviance>
double inside_point(const Deviance &deviance, double start, double direction, double limit,
                    double q) {
    double x = start;
    while (deviance(x) > q) {
        const double next = x + direction * EDGE_LOG_START;
        if (direction > 0 ? next >= limit : next <= limit) {
            return limit;
        }
        x = next;
    }
    return x;
}

double logistic(double z) {
    return 1 / (1 + std::exp(-z));
}

} // namespace

outcome<subject_model> make_subject_model(const data_set &data) {
    // The counts must make a valid table; the sizes and progenitors are not needed here.
    if (const std::optional<data_problem> problem = check_counts(data)) {
        return refusal(problem->message);
    }
    const std::size_t runs = data.ge.size();
    const std::size_t n_alleles = data.allele_size.size();

    subject_model model;
    model.g.resize(runs);
    for (std::size_t k = 0; k < runs; ++k) {
        model.g[k] = 2 * data.ge[k];
        // A ge above half the largest double is accepted by the table's checks but has no finite
        // number of allele copies per well: the model, and data drawn from it, would hold
        // infinities.
        if (!std::isfinite(model.g[k])) {
            return refusal("the ge of run " + std::to_string(k + 1) +
                           " is too large for the likelihood: twice it (the allele copies of a "
                           "well) is not a finite number");
        }
    }
    const std::vector<std::int32_t> no_wells_seen(runs, 0);
    const auto add = [&](std::int32_t size, bool mutant, std::span<const std::int32_t> seen) {
        model.alleles.push_back(make_allele_wells(model.g, data.wells, seen));
        model.size.push_back(size);
        model.mutant.push_back(mutant);
    };
    for (std::size_t i = 0; i < n_alleles; ++i) {
        const std::int32_t size = data.allele_size[i];
        const bool progenitor = is_progenitor(data, size);
        const bool seen = std::any_of(data.seen_count[i].begin(), data.seen_count[i].end(),
                                      [](std::int32_t s) { return s > 0; });
        if (seen || progenitor) {
            add(size, !progenitor, data.seen_count[i]);
        } else {
            model.pooled_sizes.push_back(size);
        }
    }
    for (int p = 0; p < 2; ++p) {
        const std::int32_t size = data.progenitor[p];
        if (p == 1 && size == data.progenitor[0]) {
            break;
        }
        if (std::find(data.allele_size.begin(), data.allele_size.end(), size) ==
            data.allele_size.end()) {
            add(size, false, no_wells_seen);
        }
    }
    model.pool = model.alleles.size();
    add(0, true, no_wells_seen);

    model.ml_rate.resize(model.alleles.size());
    model.max_log_likelihood = 0;
    for (std::size_t i = 0; i < model.alleles.size(); ++i) {
        model.ml_rate[i] = ml_rate(model.g, model.alleles[i]);
        model.max_log_likelihood += allele_log_likelihood_max(model.g, model.alleles[i]);
    }
    return model;
}

double total_deviance(const subject_model &model, double total, profile_workspace &work) {
    work.weight.assign(model.alleles.size(), 1.0);
    const double p = constrained_max(model, {work.weight, total}, work);
    // Rounding may leave the deviance a hair below 0; a NaN stays NaN (std::max would make it 0).
    const double d = 2 * (model.max_log_likelihood - p);
    return std::isnan(d) ? d : std::max(0.0, d);
}

double fraction_deviance(const subject_model &model, double phi, double one_minus_phi,
                         profile_workspace &work) {
    work.weight.resize(model.alleles.size());
    for (std::size_t i = 0; i < model.alleles.size(); ++i) {
        work.weight[i] = model.mutant[i] ? one_minus_phi : -phi;
    }
    const double p = constrained_max(model, {work.weight, 0.0}, work);
    const double d = 2 * (model.max_log_likelihood - p);
    return std::isnan(d) ? d : std::max(0.0, d);
}

double total_estimate(const subject_model &model) {
    double sum = 0;
    for (const double r : model.ml_rate) {
        sum += r;
    }
    return sum;
}

std::optional<double> fraction_estimate(const subject_model &model) {
    double mutants = 0;
    double progenitors = 0;
    for (std::size_t i = 0; i < model.alleles.size(); ++i) {
        (model.mutant[i] ? mutants : progenitors) += model.ml_rate[i];
    }
    if (std::isinf(mutants) && std::isinf(progenitors)) {
        return std::nullopt;
    }
    if (std::isinf(mutants)) {
        return 1.0;
    }
    if (std::isinf(progenitors)) {
        return 0.0;
    }
    if (mutants + progenitors == 0) {
        return std::nullopt;
    }
    return mutants / (mutants + progenitors);
}

critical_values critical_values_at(double level) {
    const boost::math::chi_squared_distribution<double> chi2(1);
    return {boost::math::quantile(chi2, level), -2 * std::log((1 - level) / 2)};
}

double rate_critical_deviance(const subject_model &model, std::size_t allele,
                              const critical_values &critical) {
    const allele_wells &a = model.alleles[allele];
    return critical.for_estimate(never_seen(a) || saturated(a));
}

double total_critical_deviance(double estimate, const critical_values &critical) {
    return critical.for_estimate(estimate == 0 || std::isinf(estimate));
}

double fraction_critical_deviance(const std::optional<double> &estimate,
                                  const critical_values &critical) {
    return critical.for_estimate(estimate && (*estimate == 0 || *estimate == 1));
}

interval rate_interval(const subject_model &model, std::size_t allele,
                       const critical_values &critical) {
    const allele_wells &a = model.alleles[allele];
    const double q = rate_critical_deviance(model, allele, critical);
    if (never_seen(a)) {
        // l = -G rate, so D = 2 G rate; the estimate 0 is at the edge.
        return interval::of(0.0, q / (2 * a.well_weight));
    }
    const double best = allele_log_likelihood_max(model.g, a);
    const auto deviance = [&](double x) {
        return 2 * (best - allele_log_likelihood(model.g, a, std::exp(x)));
    };
    double inside;
    if (saturated(a)) {
        double g_max = 0;
        for (const double g : model.g) {
            g_max = std::max(g_max, g);
        }
        inside = inside_point(deviance, -std::log(g_max), 1.0, LOG_LIMIT, q);
    } else {
        inside = std::log(model.ml_rate[allele]);
    }
    const double lower = crossing(deviance, inside, -1.0, -LOG_LIMIT, q);
    const double upper = saturated(a) ? LOG_LIMIT : crossing(deviance, inside, 1.0, LOG_LIMIT, q);
    return interval::of(lower == -LOG_LIMIT ? 0.0 : std::exp(lower),
                        upper == LOG_LIMIT ? INF : std::exp(upper));
}

interval total_interval(const subject_model &model, const critical_values &critical,
                        profile_workspace &work) {
    const double estimate = total_estimate(model);
    const double q = total_critical_deviance(estimate, critical);
    if (estimate == 0) {
        // Nothing seen at all: every allele has the line -G rate, so D = 2 G total.
        return interval::of(0.0, q / (2 * model.alleles[model.pool].well_weight));
    }
    const auto deviance = [&](double x) { return total_deviance(model, std::exp(x), work); };
    const double inside =
        std::isinf(estimate) ? inside_point(deviance, 0.0, 1.0, LOG_LIMIT, q) : std::log(estimate);
    const double lower = crossing(deviance, inside, -1.0, -LOG_LIMIT, q);
    const double upper =
        std::isinf(estimate) ? LOG_LIMIT : crossing(deviance, inside, 1.0, LOG_LIMIT, q);
    return interval::of(lower == -LOG_LIMIT ? 0.0 : std::exp(lower),
                        upper == LOG_LIMIT ? INF : std::exp(upper));
}

interval fraction_interval(const subject_model &model, const critical_values &critical,
                           profile_workspace &work) {
    const std::optional<double> estimate = fraction_estimate(model);
    if (!estimate) {
        // The likelihood is flat in the fraction: nothing seen, or saturated alleles on both
        // sides.
        return interval::of(0.0, 1.0);
    }
    const double q = fraction_critical_deviance(estimate, critical);
    const auto deviance = [&](double z) {
        return fraction_deviance(model, logistic(z), logistic(-z), work);
    };
    double inside;
    if (*estimate == 0) {
        inside = inside_point(deviance, -EDGE_LOG_START, -1.0, -LOG_LIMIT, q);
    } else if (*estimate == 1) {
        inside = inside_point(deviance, EDGE_LOG_START, 1.0, LOG_LIMIT, q);
    } else {
        inside = std::log(*estimate) - std::log1p(-*estimate);
    }
    const double lower =
        *estimate == 0 ? -LOG_LIMIT : crossing(deviance, inside, -1.0, -LOG_LIMIT, q);
    const double upper = *estimate == 1 ? LOG_LIMIT : crossing(deviance, inside, 1.0, LOG_LIMIT, q);
    return interval::of(lower == -LOG_LIMIT ? 0.0 : logistic(lower),
                        upper == LOG_LIMIT ? 1.0 : logistic(upper));
}

double deviance_crossing(const std::function<double(double)> &deviance, double inside,
                         double direction, double limit, double q) {
    return crossing(deviance, inside, direction, limit, q);
}

ratio_range range_of(const rate_ratio &ratio) {
    ratio_range range{INF, -INF};
    for (std::size_t i = 0; i < ratio.denominator.size(); ++i) {
        if (ratio.denominator[i] > 0) {
            const double r = ratio.numerator[i] / ratio.denominator[i];
            range.lowest = std::min(range.lowest, r);
            range.highest = std::max(range.highest, r);
        }
    }
    if (range.lowest > range.highest) {
        return {0, 0};
    }
    return range;
}

double ratio_deviance(const subject_model &model, const rate_ratio &ratio, const ratio_range &range,
                      double z, profile_workspace &work) {
    const double width = range.highest - range.lowest;
    const double up = logistic(z);    // (theta - lowest) / width
    const double down = logistic(-z); // (highest - theta) / width
    const double theta = range.lowest + width * up;
    const std::size_t n = model.alleles.size();
    work.weight.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double b = ratio.denominator[i];
        if (b == 0) {
            work.weight[i] = 0;
            continue;
        }
        const double r = ratio.numerator[i] / b;
        if (r == range.highest) {
            work.weight[i] = b * width * down;
        } else if (r == range.lowest) {
            work.weight[i] = -(b * width * up);
        } else {
            work.weight[i] = b * (r - theta);
        }
    }
    const double p = constrained_max(model, {work.weight, 0.0}, work);
    // As for the mutant fraction: a NaN stays NaN (std::max would make it 0, "inside").
    const double d = 2 * (model.max_log_likelihood - p);
    return std::isnan(d) ? d : std::max(0.0, d);
}

namespace {

// The limit of theta the likelihood rises towards, where a saturated allele carries weight: the
// ratio a_i / b_i they share, or nothing (none saturated, or saturated with different ratios:
// `conflict` set).
std::optional<double> saturated_limit(const subject_model &model, const rate_ratio &ratio,
                                      bool &conflict) {
    std::optional<double> limit;
    conflict = false;
    for (std::size_t i = 0; i < model.alleles.size(); ++i) {
        if (ratio.denominator[i] > 0 && std::isinf(model.ml_rate[i])) {
            const double r = ratio.numerator[i] / ratio.denominator[i];
            if (limit && *limit != r) {
                conflict = true;
            }
            limit = r;
        }
    }
    return limit;
}

} // namespace

std::optional<double> ratio_estimate(const subject_model &model, const rate_ratio &ratio) {
    double num = 0;
    double den = 0;
    for (std::size_t i = 0; i < model.alleles.size(); ++i) {
        if (ratio.denominator[i] > 0) {
            if (std::isinf(model.ml_rate[i])) {
                return std::nullopt;
            }
            num += ratio.numerator[i] * model.ml_rate[i];
            den += ratio.denominator[i] * model.ml_rate[i];
        }
    }
    if (!(den > 0)) {
        return std::nullopt;
    }
    return num / den;
}

std::optional<double> ratio_limit(const subject_model &model, const rate_ratio &ratio) {
    if (const std::optional<double> estimate = ratio_estimate(model, ratio)) {
        return estimate;
    }
    bool conflict = false;
    const std::optional<double> limit = saturated_limit(model, ratio, conflict);
    return conflict ? std::nullopt : limit;
}

std::optional<interval> ratio_interval(const subject_model &model, const rate_ratio &ratio,
                                       const critical_values &critical, profile_workspace &work) {
    const ratio_range range = range_of(ratio);
    if (!(range.lowest < range.highest)) {
        return std::nullopt;
    }
    const double width = range.highest - range.lowest;
    const interval whole = interval::of(range.lowest, range.highest);
    bool conflict = false;
    std::optional<double> centre = ratio_estimate(model, ratio);
    if (!centre) {
        centre = saturated_limit(model, ratio, conflict);
    }
    if (!centre || conflict) {
        // Nothing of the denominator seen, or saturated alleles pulling towards different
        // values: the likelihood is flat over a stretch of theta that is not bounded by the data
        // beyond the range itself.
        return whole;
    }
    const bool at_bottom = *centre <= range.lowest;
    const bool at_top = *centre >= range.highest;
    const double q = critical.for_estimate(at_bottom || at_top);
    const auto deviance = [&](double z) { return ratio_deviance(model, ratio, range, z, work); };
    double inside;
    if (at_bottom) {
        inside = inside_point(deviance, -EDGE_LOG_START, -1.0, -LOG_LIMIT, q);
    } else if (at_top) {
        inside = inside_point(deviance, EDGE_LOG_START, 1.0, LOG_LIMIT, q);
    } else {
        const double s = (*centre - range.lowest) / width;
        inside = std::log(s) - std::log1p(-s);
    }
    const double lower = at_bottom ? -LOG_LIMIT : crossing(deviance, inside, -1.0, -LOG_LIMIT, q);
    const double upper = at_top ? LOG_LIMIT : crossing(deviance, inside, 1.0, LOG_LIMIT, q);
    const auto position = [&](double z) {
        if (z <= -LOG_LIMIT) {
            return range.lowest;
        }
        if (z >= LOG_LIMIT) {
            return range.highest;
        }
        return range.lowest + width * logistic(z);
    };
    const double from = position(lower);
    const double to = position(upper);
    if (std::isnan(from) || std::isnan(to)) {
        // A failed solve: the figure is an error, never the whole range read as its interval.
        return interval{};
    }
    if (!(from < to)) {
        return whole;
    }
    return interval::of(from, to);
}

} // namespace mutfreq::inference
