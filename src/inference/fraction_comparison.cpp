#include "inference/fraction_comparison.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/tools/minima.hpp>

#include "inference/likelihood_analysis.hpp"
#include "inference/profile.hpp"
#include "support/work_pool.hpp"

namespace mutfreq::inference {
namespace {

// Brent's search stops at this many bits of the log odds (about 1e-8): the statistic is quadratic
// at its minimum, so its value is then exact to about 1e-16 relative.
constexpr int MINIMUM_BITS = 26;
constexpr std::uintmax_t MAX_MINIMUM_STEPS = 200;
// Where the smallest estimate is 0 (no mutant seen), the search starts this far below the largest
// estimate's log odds (a factor 2e17): a subject without mutants has a profile deviance rising
// linearly from 0, so the common fraction is of the order of the others' estimates.
constexpr double LOG_ODDS_SPAN = 40;

double log_odds(double phi) {
    return std::log(phi) - std::log1p(-phi);
}
double logistic(double z) {
    return 1 / (1 + std::exp(-z));
}

struct subject_profile {
    subject_model model;
    std::optional<double> estimate;
    profile_workspace work;
    std::optional<rate_ratio> ratio = std::nullopt; // another share in place of the fraction
};

// The profile deviance of the subject's share at phi = logistic(z).
double share_deviance(subject_profile &p, double z) {
    return p.ratio ? ratio_deviance(p.model, *p.ratio, {0.0, 1.0}, z, p.work)
                   : fraction_deviance(p.model, logistic(z), logistic(-z), p.work);
}

struct minimum {
    double statistic;
    std::optional<double> at;
};

// min over phi of the summed deviances of the subjects listed.
minimum common_minimum(std::vector<subject_profile> &profiles, std::span<const std::size_t> which) {
    double lo = 1;
    double hi = 0;
    for (const std::size_t s : which) {
        if (profiles[s].estimate) {
            lo = std::min(lo, *profiles[s].estimate);
            hi = std::max(hi, *profiles[s].estimate);
        }
    }
    if (lo > hi) {
        return {0.0, std::nullopt}; // every profile flat
    }
    if (lo == hi) {
        return {0.0, lo}; // every D_s is 0 at the common estimate
    }
    // Fractions of exactly 0 or 1 are edges where a deviance may be infinite: search the log odds
    // inside them.
    const double z_hi = hi == 1 ? log_odds(lo) + LOG_ODDS_SPAN : log_odds(hi);
    const double z_lo = lo == 0 ? z_hi - LOG_ODDS_SPAN : log_odds(lo);
    const auto summed = [&](double z) {
        double sum = 0;
        for (const std::size_t s : which) {
            if (profiles[s].estimate) {
                sum += share_deviance(profiles[s], z);
            }
        }
        return sum;
    };
    std::uintmax_t steps = MAX_MINIMUM_STEPS;
    const auto found =
        boost::math::tools::brent_find_minima(summed, z_lo, z_hi, MINIMUM_BITS, steps);
    if (steps >= MAX_MINIMUM_STEPS || !std::isfinite(found.second)) {
        // The search did not settle, or a deviance was not a number: no statistic, not a guess.
        return {NAN, std::nullopt};
    }
    return {found.second, logistic(found.first)};
}

double chi_square_tail(double x, int df) {
    return boost::math::cdf(
        boost::math::complement(boost::math::chi_squared_distribution<double>(df), x));
}

// The half-width of the band of values tied with t.
double tie_band(double t) {
    return TIE_TOLERANCE * std::max(1.0, std::fabs(t));
}

// The family word of the tie-breaking stream beside the draws' (seed, family, b).
constexpr std::uint32_t TIE_BREAKING_STREAM = 1;

// 2^-53: the top 53 bits of a 64-bit output as a uniform deviate in [0, 1).
constexpr double TWO_POW_MINUS_53 = 0x1.0p-53;

// One subject's model with its rates at the fit under the null hypothesis: what its data sets are
// drawn from.
struct null_subject {
    const subject_model *model;
    std::vector<double> rate;          // per allele of the model, the pool included
    const rate_ratio *ratio = nullptr; // the share compared, where not the mutant fraction
};

// A share's model for counts drawn for each allele of `m` in its order: the same alleles with the
// same weights (an allele seen in no well of the draw stays on its own, seen in no well, which the
// pool of unseen mutants already stands for in the likelihood).
subject_model redrawn_model(const subject_model &m, const data_set &drawn) {
    subject_model out = m;
    out.max_log_likelihood = 0;
    for (std::size_t i = 0; i < m.alleles.size(); ++i) {
        out.alleles[i] = make_allele_wells(m.g, drawn.wells, drawn.seen_count[i]);
        out.ml_rate[i] = ml_rate(m.g, out.alleles[i]);
        out.max_log_likelihood += allele_log_likelihood_max(m.g, out.alleles[i]);
    }
    return out;
}

// A data set of the model's design drawn from `rate`: allele i is seen in run k in
// Binomial(n_k, 1 - exp(-rate_i g_k)) wells, drawn well by well. The alleles are labelled 1, 2,
// ... in the model's order, its progenitors being the progenitors.
data_set draw_null_data(const null_subject &subject, std::mt19937_64 &stream) {
    const subject_model &m = *subject.model;
    const std::size_t runs = m.g.size();
    data_set d;
    d.ge.resize(runs);
    d.wells.resize(runs);
    for (std::size_t k = 0; k < runs; ++k) {
        d.ge[k] = m.g[k] / 2;
        d.wells[k] = static_cast<std::int32_t>(m.alleles[0].seen[k] + m.alleles[0].unseen[k]);
    }
    std::vector<std::int32_t> progenitors;
    for (std::size_t i = 0; i < m.alleles.size(); ++i) {
        const std::int32_t label = static_cast<std::int32_t>(i) + 1;
        d.allele_size.push_back(label);
        if (!m.mutant[i]) {
            progenitors.push_back(label);
        }
        std::vector<std::int32_t> row(runs, 0);
        for (std::size_t k = 0; k < runs; ++k) {
            const double p = seen_probability(subject.rate[i] * m.g[k]);
            std::int32_t seen = 0;
            for (std::int32_t w = 0; w < d.wells[k]; ++w) {
                seen += static_cast<double>(stream() >> 11) * TWO_POW_MINUS_53 < p ? 1 : 0;
            }
            row[k] = seen;
        }
        d.seen_count.push_back(std::move(row));
    }
    d.progenitor = {progenitors.front(), progenitors.back()};
    return d;
}

// The rates of every subject listed at the maximum with all their fractions equal to phi.
std::vector<null_subject> null_fit(std::vector<subject_profile> &profiles,
                                   std::span<const std::size_t> which, double phi) {
    std::vector<null_subject> fit;
    for (const std::size_t s : which) {
        subject_profile &p = profiles[s];
        null_subject n{&p.model, p.model.ml_rate, p.ratio ? &*p.ratio : nullptr};
        if (p.estimate) {
            // A workspace of its own: the observed statistics do not depend on the calibration.
            profile_workspace work;
            if (p.ratio) {
                ratio_deviance(p.model, *p.ratio, {0.0, 1.0}, log_odds(phi), work);
            } else {
                fraction_deviance(p.model, phi, 1 - phi, work);
            }
            n.rate = work.rate;
        }
        fit.push_back(std::move(n));
    }
    return fit;
}

struct null_draws {
    std::vector<double> statistic;
    std::vector<double> signed_root; // with two subjects: first minus second
};

// B data sets of every subject listed, drawn from the null fit, and their statistics.
null_draws simulate_null(const std::vector<null_subject> &fit, std::uint32_t family,
                         const calibration_settings &settings) {
    const std::size_t total = static_cast<std::size_t>(settings.simulations);
    null_draws out{std::vector<double>(total, 0.0), std::vector<double>(total, 0.0)};
    const auto draw = [&](std::size_t b, std::size_t) {
        std::seed_seq words{static_cast<std::uint32_t>(settings.seed), family,
                            static_cast<std::uint32_t>(b)};
        std::mt19937_64 stream(words);
        std::vector<subject_profile> drawn;
        for (const null_subject &subject : fit) {
            if (subject.ratio) {
                subject_model model =
                    redrawn_model(*subject.model, draw_null_data(subject, stream));
                const std::optional<double> estimate = ratio_limit(model, *subject.ratio);
                drawn.push_back({std::move(model), estimate, {}, *subject.ratio});
                continue;
            }
            std::string error;
            std::optional<subject_model> model =
                make_subject_model(draw_null_data(subject, stream), error);
            const std::optional<double> estimate = fraction_estimate(*model);
            drawn.push_back({std::move(*model), estimate, {}});
        }
        std::vector<std::size_t> all(drawn.size());
        std::iota(all.begin(), all.end(), 0);
        const double t = common_minimum(drawn, all).statistic;
        out.statistic[b] = t;
        if (drawn.size() == 2) {
            const double a = drawn[0].estimate.value_or(0);
            const double c = drawn[1].estimate.value_or(0);
            out.signed_root[b] = (a > c ? 1.0 : a < c ? -1.0 : 0.0) * std::sqrt(t);
        }
        return true;
    };
    run_indexed(total, settings.threads, draw, settings.on_progress);
    return out;
}

double monte_carlo_se(double p, int simulations) {
    return std::sqrt(p * (1 - p) / simulations);
}

constexpr double INF = std::numeric_limits<double>::infinity();

// The log ratio is searched within +-700, as the log scales of profile.hpp: e^700 is far inside
// the double range, and no data set has a likelihood flat out to a ratio of 1e304.
constexpr double LOG_RATIO_LIMIT = 700;
// atanh of the difference is searched within +-20: tanh(20) rounds to 1, the end of the range.
constexpr double ATANH_DIFFERENCE_LIMIT = 20;
// The minimum over phi_2 keeps phi_2 and phi_1 this far (relatively) inside 1 on the log scale:
// at 1 itself a deviance may be infinite, and 1e-9 is below any width the search resolves.
constexpr double LOG_EDGE_MARGIN = 1e-9;
// Steps of 1 in log odds back from an edge where the profile's solve is lost in rounding (see
// deviance_at): 64 reach from a share of 1 - 1e-28 back to 1/2.
constexpr int EDGE_RETREAT_STEPS = 64;
// Where the difference's estimate is an end of its range (a share of 1 against one of 0), its
// search starts this far inside it.
constexpr double DIFFERENCE_EDGE_START = 1e-9;

// A subject's profile deviance at the share phi in [0, 1]. At 0 and 1 themselves the limit: 0 where
// the estimate (or the limit the likelihood rises towards) is that edge, infinite otherwise (a
// share of 0 rules out the wells in which an allele of it was seen).
//
// Close to an edge where the likelihood rises to its supremum (an estimate or limit of 0 or 1) the
// constrained maximum can be lost in rounding: the allele at the edge has a log-likelihood of 0 to
// the last bit and the multiplier's solve fails, a NaN. D falls monotonically towards that edge,
// so its value one step of the log odds back towards the middle bounds it from above; where the
// solve fails it is 0 to rounding. Up to EDGE_RETREAT_STEPS such steps are taken.
double deviance_at(subject_profile &p, double phi) {
    if (!(phi > 0)) {
        return p.estimate == 0.0 ? 0.0 : INF;
    }
    if (!(phi < 1)) {
        return p.estimate == 1.0 ? 0.0 : INF;
    }
    double z = log_odds(phi);
    double d = share_deviance(p, z);
    const double towards_edge = p.estimate == 1.0 && z > 0   ? 1.0
                                : p.estimate == 0.0 && z < 0 ? -1.0
                                                             : 0.0;
    for (int k = 0; std::isnan(d) && towards_edge != 0 && k < EDGE_RETREAT_STEPS; ++k) {
        z -= towards_edge;
        d = share_deviance(p, z);
    }
    return d;
}

// min of f over [lo, hi] by Brent's method; NaN where the search did not settle or f is not a
// number there.
template <class F> double minimum_over(const F &f, double lo, double hi) {
    if (!(lo < hi)) {
        return f(lo);
    }
    std::uintmax_t steps = MAX_MINIMUM_STEPS;
    const auto found = boost::math::tools::brent_find_minima(f, lo, hi, MINIMUM_BITS, steps);
    if (steps >= MAX_MINIMUM_STEPS || std::isnan(found.second)) {
        return NAN;
    }
    return found.second;
}

// D(theta) at log theta = rho: the minimum over y = log phi_2 of D_1(e^(rho + y)) + D_2(e^y).
// Both estimates exist and are not both 0.
double ratio_profile_deviance(subject_profile &a, subject_profile &b, double rho) {
    const double fa = *a.estimate;
    const double fb = *b.estimate;
    // The optima of D_2 (log phi_2's estimate) and of D_1 (log phi_1's estimate - rho); where an
    // estimate is 0 its optimum is at -infinity and the search starts LOG_ODDS_SPAN below the
    // other.
    const double y_b = fb > 0 ? std::log(fb) : -INF;
    const double y_a = fa > 0 ? std::log(fa) - rho : -INF;
    const double cap = std::min(0.0, -rho) - LOG_EDGE_MARGIN; // phi_1 < 1 and phi_2 < 1
    double hi = std::min(std::max(y_a, y_b), cap);
    double lo = std::min({y_a, y_b, hi});
    if (std::isinf(lo)) {
        lo = hi - LOG_ODDS_SPAN;
    }
    const auto summed = [&](double y) {
        return deviance_at(a, std::exp(rho + y)) + deviance_at(b, std::exp(y));
    };
    return minimum_over(summed, lo, hi);
}

// D(delta): the minimum over phi_2 in (max(0, -delta), min(1, 1 - delta)) of
// D_1(phi_2 + delta) + D_2(phi_2).
double difference_profile_deviance(subject_profile &a, subject_profile &b, double delta) {
    const double feasible_lo = std::max(0.0, -delta);
    const double feasible_hi = std::min(1.0, 1 - delta);
    const auto clamped = [&](double x) { return std::clamp(x, feasible_lo, feasible_hi); };
    const double m_b = clamped(*b.estimate);
    const double m_a = clamped(*a.estimate - delta);
    const auto summed = [&](double f2) { return deviance_at(a, f2 + delta) + deviance_at(b, f2); };
    return minimum_over(summed, std::min(m_a, m_b), std::max(m_a, m_b));
}

// A point with D <= q walking from `start` in `direction` in steps of LOG_ODDS_SPAN, where the
// estimate is at an edge of the range; NaN where none is found before the limit.
template <class Deviance>
double inside_from(const Deviance &deviance, double start, double direction, double limit,
                   double q) {
    for (double x = start; direction > 0 ? x < limit : x > limit; x += direction * LOG_ODDS_SPAN) {
        const double d = deviance(x);
        if (std::isnan(d)) {
            return NAN;
        }
        if (d <= q) {
            return x;
        }
    }
    return NAN;
}

// The end of an interval from a crossing on its scale: `limit` is the range's end `at_limit`, a
// NaN unknown, anything else `to_value` of it.
template <class ToValue>
interval_end end_of(double x, double limit, const interval_end &at_limit, const ToValue &to_value) {
    if (std::isnan(x)) {
        return interval_end::unknown();
    }
    return x == limit ? at_limit : interval_end::of(to_value(x));
}

fraction_contrasts contrasts_of(subject_profile &a, subject_profile &b,
                                const critical_values &critical) {
    fraction_contrasts out;
    if (!a.estimate || !b.estimate) {
        // A flat profile: nothing bounds either figure.
        out.ratio.likelihood_interval = {interval_end::of(0.0), interval_end::unbounded_above()};
        out.difference.likelihood_interval = interval::of(-1.0, 1.0);
        return out;
    }
    const double fa = *a.estimate;
    const double fb = *b.estimate;
    const bool at_edge = fa == 0 || fa == 1 || fb == 0 || fb == 1;
    const double q = critical.for_estimate(at_edge);

    // Ratio, on log theta.
    if (fa == 0 && fb == 0) {
        out.ratio.likelihood_interval = {interval_end::of(0.0), interval_end::unbounded_above()};
    } else {
        const auto deviance = [&](double rho) { return ratio_profile_deviance(a, b, rho); };
        double inside;
        if (fb == 0) {
            inside = inside_from(deviance, std::log(fa) + LOG_ODDS_SPAN, 1.0, LOG_RATIO_LIMIT, q);
        } else if (fa == 0) {
            inside =
                inside_from(deviance, -std::log(fb) - LOG_ODDS_SPAN, -1.0, -LOG_RATIO_LIMIT, q);
        } else {
            inside = std::log(fa) - std::log(fb);
            out.ratio.estimate = fa / fb;
        }
        if (fa == 0) {
            out.ratio.estimate = 0.0;
        }
        const double lower = std::isnan(inside) ? NAN
                             : fa == 0
                                 ? -LOG_RATIO_LIMIT
                                 : deviance_crossing(deviance, inside, -1.0, -LOG_RATIO_LIMIT, q);
        const double upper = std::isnan(inside) ? NAN
                             : fb == 0
                                 ? LOG_RATIO_LIMIT
                                 : deviance_crossing(deviance, inside, 1.0, LOG_RATIO_LIMIT, q);
        const auto exp_of = [](double x) { return std::exp(x); };
        out.ratio.likelihood_interval = {
            end_of(lower, -LOG_RATIO_LIMIT, interval_end::of(0.0), exp_of),
            end_of(upper, LOG_RATIO_LIMIT, interval_end::unbounded_above(), exp_of)};
    }

    // Difference, on atanh(delta).
    const auto deviance = [&](double w) { return difference_profile_deviance(a, b, std::tanh(w)); };
    out.difference.estimate = fa - fb;
    const double d_hat = fa - fb;
    const double inside =
        std::atanh(std::clamp(d_hat, -1 + DIFFERENCE_EDGE_START, 1 - DIFFERENCE_EDGE_START));
    const double lower =
        d_hat == -1 ? -ATANH_DIFFERENCE_LIMIT
                    : deviance_crossing(deviance, inside, -1.0, -ATANH_DIFFERENCE_LIMIT, q);
    const double upper = d_hat == 1
                             ? ATANH_DIFFERENCE_LIMIT
                             : deviance_crossing(deviance, inside, 1.0, ATANH_DIFFERENCE_LIMIT, q);
    const auto tanh_of = [](double x) { return std::tanh(x); };
    out.difference.likelihood_interval = {
        end_of(lower, -ATANH_DIFFERENCE_LIMIT, interval_end::of(-1.0), tanh_of),
        end_of(upper, ATANH_DIFFERENCE_LIMIT, interval_end::of(1.0), tanh_of)};
    return out;
}

// Each subject's share with its interval, as its analysis gives it.
subject_share share_of(const data_set &subject, subject_profile &p, double level) {
    subject_share out;
    if (!p.ratio) {
        const likelihood_results analysed = analyse_likelihood(subject, level);
        out.share = analysed.mutant_fraction;
        out.bound_only = analysed.mutant_fraction_bound_only;
        return out;
    }
    out.share.estimate = ratio_estimate(p.model, *p.ratio);
    profile_workspace work;
    const std::optional<interval> found =
        ratio_interval(p.model, *p.ratio, critical_values_at(level), work);
    out.share.likelihood_interval = found ? *found : interval{};
    // A limit the likelihood rises towards without an estimate: the interval is a bound.
    out.bound_only = !out.share.estimate && p.estimate.has_value();
    return out;
}

} // namespace

bool at_monte_carlo_floor(double p, int simulations) {
    return simulations > 0 && p <= 1.0 / (1.0 + static_cast<double>(simulations));
}

fraction_contrasts contrast_fractions(const subject_model &first, const subject_model &second,
                                      const critical_values &critical) {
    subject_profile a{first, fraction_estimate(first), {}};
    subject_profile b{second, fraction_estimate(second), {}};
    return contrasts_of(a, b, critical);
}

std::vector<bool> holm_bounds(std::span<const double> p, const std::vector<bool> &bound) {
    const std::size_t m = p.size();
    std::vector<std::size_t> order(m);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
    std::vector<bool> out(m);
    double running = 0;
    bool running_bound = false;
    for (std::size_t j = 0; j < m; ++j) {
        const double raw = static_cast<double>(m - j) * p[order[j]];
        const double term = std::min(1.0, raw);
        // A term capped at 1 is exact: no p-value is above 1.
        const bool term_bound = bound[order[j]] && raw < 1;
        if (term > running) {
            running = term;
            running_bound = term_bound;
        } else if (term == running) {
            running_bound = running_bound && term_bound;
        }
        out[order[j]] = running_bound;
    }
    return out;
}

std::vector<double> holm_adjust(std::span<const double> p) {
    const std::size_t m = p.size();
    std::vector<std::size_t> order(m);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
    std::vector<double> adjusted(m);
    double running = 0;
    for (std::size_t j = 0; j < m; ++j) {
        running = std::max(running, std::min(1.0, static_cast<double>(m - j) * p[order[j]]));
        adjusted[order[j]] = running;
    }
    return adjusted;
}

null_rank rank_statistic(std::span<const double> null_statistics, double t) {
    null_rank rank;
    rank.draws = null_statistics.size();
    const double band = tie_band(t);
    for (const double x : null_statistics) {
        if (x > t + band) {
            ++rank.above;
        } else if (x >= t - band) {
            ++rank.tied;
        }
    }
    return rank;
}

namespace {

// A signed root as (sign, square): the square within rounding of 0 makes it 0.
struct root_parts {
    int sign;
    double square;
};
root_parts parts_of(double r) {
    const double square = r * r;
    if (square <= tie_band(0)) {
        return {0, 0};
    }
    return {r > 0 ? 1 : -1, square};
}

} // namespace

null_rank rank_signed_root(std::span<const double> null_roots, double r) {
    null_rank rank;
    rank.draws = null_roots.size();
    const root_parts observed = parts_of(r);
    const double band = tie_band(observed.square);
    for (const double x : null_roots) {
        const root_parts drawn = parts_of(x);
        if (drawn.sign != observed.sign) {
            rank.above += drawn.sign > observed.sign ? 1 : 0;
        } else if (drawn.sign == 0 || std::fabs(drawn.square - observed.square) <= band) {
            ++rank.tied;
        } else {
            // Same sign: a larger square is further from 0 on that side.
            rank.above += (drawn.square > observed.square) == (drawn.sign > 0) ? 1 : 0;
        }
    }
    return rank;
}

null_rank reversed(const null_rank &rank) {
    return {rank.draws - rank.above - rank.tied, rank.tied, rank.draws};
}

double randomised_p(const null_rank &rank, double u, bool reverse) {
    const double slots = static_cast<double>(rank.tied) + 1;
    const std::size_t below_u = std::min(rank.tied, static_cast<std::size_t>(u * slots));
    const std::size_t tied_above = reverse ? rank.tied - below_u : below_u;
    return (1.0 + static_cast<double>(rank.above + tied_above)) /
           (1.0 + static_cast<double>(rank.draws));
}

double conservative_p(const null_rank &rank) {
    return (1.0 + static_cast<double>(rank.above + rank.tied)) /
           (1.0 + static_cast<double>(rank.draws));
}

double tie_breaking_uniform(std::int32_t seed, std::uint32_t family) {
    std::seed_seq words{static_cast<std::uint32_t>(seed), family, 0u, TIE_BREAKING_STREAM};
    std::mt19937_64 stream(words);
    return static_cast<double>(stream() >> 11) * TWO_POW_MINUS_53;
}

std::optional<double> equality_statistic(std::span<const data_set> subjects,
                                         std::optional<double> *common_fraction) {
    std::vector<subject_profile> profiles;
    for (const data_set &subject : subjects) {
        std::string error;
        std::optional<subject_model> model = make_subject_model(subject, error);
        if (!model) {
            return std::nullopt;
        }
        const std::optional<double> estimate = fraction_estimate(*model);
        profiles.push_back({std::move(*model), estimate, {}});
    }
    std::vector<std::size_t> all(subjects.size());
    std::iota(all.begin(), all.end(), 0);
    const minimum found = common_minimum(profiles, all);
    if (common_fraction) {
        *common_fraction = found.at;
    }
    return found.statistic;
}

fraction_comparison compare_fractions(std::span<const data_set> subjects,
                                      const calibration_settings &calibration,
                                      const share_of_subject &share, std::optional<double> level) {
    fraction_comparison result;
    if (subjects.size() < 2) {
        result.error = "a comparison needs at least two subjects";
        return result;
    }
    std::vector<subject_profile> profiles;
    for (std::size_t s = 0; s < subjects.size(); ++s) {
        std::string error;
        if (share) {
            std::optional<compared_share> made = share(subjects[s], error);
            if (!made) {
                result.error = "subject " + std::to_string(s + 1) + ": " + error;
                return result;
            }
            const std::optional<double> estimate = ratio_limit(made->model, made->ratio);
            profiles.push_back({std::move(made->model), estimate, {}, std::move(made->ratio)});
            continue;
        }
        std::optional<subject_model> model = make_subject_model(subjects[s], error);
        if (!model) {
            result.error = "subject " + std::to_string(s + 1) + ": " + error;
            return result;
        }
        const std::optional<double> estimate = fraction_estimate(*model);
        profiles.push_back({std::move(*model), estimate, {}});
    }
    const bool calibrated = calibration.simulations > 0;
    result.simulations = calibrated ? calibration.simulations : 0;
    result.seed = calibration.seed;
    std::vector<std::size_t> all(subjects.size());
    std::iota(all.begin(), all.end(), 0);
    const minimum overall = common_minimum(profiles, all);
    if (std::isnan(overall.statistic)) {
        result.error = "the likelihood-ratio statistic could not be computed: the profile "
                       "deviance is not a finite number or its minimum was not found";
        return result;
    }
    result.statistic = overall.statistic;
    result.common_fraction = overall.at;
    result.df = static_cast<int>(subjects.size()) - 1;
    result.p_chi_square = chi_square_tail(result.statistic, result.df);
    result.p = result.p_chi_square;
    result.p_conservative = result.p_chi_square;
    null_draws all_draws;
    if (calibrated) {
        // Without a common fraction (no allele seen anywhere) every draw repeats the data.
        const std::vector<null_subject> fit = null_fit(profiles, all, overall.at.value_or(0.0));
        all_draws = simulate_null(fit, 0, calibration);
        const null_rank rank = rank_statistic(all_draws.statistic, result.statistic);
        result.p = randomised_p(rank, tie_breaking_uniform(calibration.seed, 0));
        result.p_conservative = conservative_p(rank);
        result.p_se = monte_carlo_se(result.p, calibration.simulations);
        result.p_bound = at_monte_carlo_floor(result.p, calibration.simulations);
    }
    std::optional<critical_values> critical;
    if (level) {
        result.level = level;
        critical = critical_values_at(*level);
        for (std::size_t s = 0; s < subjects.size(); ++s) {
            result.shares.push_back(share_of(subjects[s], profiles[s], *level));
        }
    }

    const boost::math::normal_distribution<double> normal;
    std::uint32_t family = 0;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        for (std::size_t j = i + 1; j < subjects.size(); ++j) {
            ++family;
            const std::size_t pair[] = {i, j};
            pair_test t;
            t.first = i;
            t.second = j;
            const minimum fitted = common_minimum(profiles, pair);
            t.statistic = fitted.statistic;
            if (std::isnan(t.statistic)) {
                result.error = "the likelihood-ratio statistic of subjects " +
                               std::to_string(i + 1) + " and " + std::to_string(j + 1) +
                               " could not be computed: the profile deviance is not a finite "
                               "number or its minimum was not found";
                return result;
            }
            const double a = profiles[i].estimate.value_or(0);
            const double b = profiles[j].estimate.value_or(0);
            const double sign = a > b ? 1.0 : a < b ? -1.0 : 0.0;
            t.signed_root = sign * std::sqrt(t.statistic);
            t.p_chi_square = chi_square_tail(t.statistic, 1);
            t.p_chi_square_first_greater =
                boost::math::cdf(boost::math::complement(normal, t.signed_root));
            t.p_chi_square_first_less = boost::math::cdf(normal, t.signed_root);
            t.p_two_sided = t.p_chi_square;
            t.p_first_greater = t.p_chi_square_first_greater;
            t.p_first_less = t.p_chi_square_first_less;
            t.p_two_sided_conservative = t.p_two_sided;
            t.p_first_greater_conservative = t.p_first_greater;
            t.p_first_less_conservative = t.p_first_less;
            if (calibrated && (calibration.pairs || subjects.size() == 2)) {
                const null_draws draws =
                    subjects.size() == 2
                        ? all_draws
                        : simulate_null(null_fit(profiles, pair, fitted.at.value_or(0.0)), family,
                                        calibration);
                // The pair of two subjects is the family of all, and shares its uniform.
                const double u =
                    tie_breaking_uniform(calibration.seed, subjects.size() == 2 ? 0 : family);
                const null_rank two = rank_statistic(draws.statistic, t.statistic);
                const null_rank greater = rank_signed_root(draws.signed_root, t.signed_root);
                t.p_two_sided = randomised_p(two, u);
                t.p_first_greater = randomised_p(greater, u);
                t.p_first_less = randomised_p(reversed(greater), u, true);
                t.p_two_sided_conservative = conservative_p(two);
                t.p_first_greater_conservative = conservative_p(greater);
                t.p_first_less_conservative = conservative_p(reversed(greater));
                t.p_two_sided_se = monte_carlo_se(t.p_two_sided, calibration.simulations);
                t.p_first_greater_se = monte_carlo_se(t.p_first_greater, calibration.simulations);
                t.p_first_less_se = monte_carlo_se(t.p_first_less, calibration.simulations);
                t.p_two_sided_bound = at_monte_carlo_floor(t.p_two_sided, calibration.simulations);
                t.p_first_greater_bound =
                    at_monte_carlo_floor(t.p_first_greater, calibration.simulations);
                t.p_first_less_bound =
                    at_monte_carlo_floor(t.p_first_less, calibration.simulations);
            }
            if (critical) {
                const fraction_contrasts c = contrasts_of(profiles[i], profiles[j], *critical);
                t.ratio = c.ratio;
                t.difference = c.difference;
                // A share that is only bounded gives its pair's figures no estimate either.
                if (!result.shares[i].share.estimate || !result.shares[j].share.estimate) {
                    t.ratio.estimate.reset();
                    t.difference.estimate.reset();
                }
            }
            result.pairs.push_back(t);
        }
    }
    std::vector<double> two, greater, less;
    std::vector<bool> two_bound, greater_bound, less_bound;
    for (const pair_test &t : result.pairs) {
        two.push_back(t.p_two_sided);
        greater.push_back(t.p_first_greater);
        less.push_back(t.p_first_less);
        two_bound.push_back(t.p_two_sided_bound);
        greater_bound.push_back(t.p_first_greater_bound);
        less_bound.push_back(t.p_first_less_bound);
    }
    const std::vector<double> two_adj = holm_adjust(two);
    const std::vector<double> greater_adj = holm_adjust(greater);
    const std::vector<double> less_adj = holm_adjust(less);
    const std::vector<bool> two_adj_bound = holm_bounds(two, two_bound);
    const std::vector<bool> greater_adj_bound = holm_bounds(greater, greater_bound);
    const std::vector<bool> less_adj_bound = holm_bounds(less, less_bound);
    for (std::size_t p = 0; p < result.pairs.size(); ++p) {
        result.pairs[p].p_two_sided_holm = two_adj[p];
        result.pairs[p].p_first_greater_holm = greater_adj[p];
        result.pairs[p].p_first_less_holm = less_adj[p];
        result.pairs[p].p_two_sided_holm_bound = two_adj_bound[p];
        result.pairs[p].p_first_greater_holm_bound = greater_adj_bound[p];
        result.pairs[p].p_first_less_holm_bound = less_adj_bound[p];
    }
    return result;
}

} // namespace mutfreq::inference
