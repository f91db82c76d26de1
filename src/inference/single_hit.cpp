#include "inference/single_hit.hpp"

#include <cmath>
#include <limits>

#include "state/data_set.hpp"

namespace mutfreq::inference {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
// Newton's iterates stop once a step moves the rate by less than this many units in the last
// place: the root is then known to the precision l' can be evaluated with.
constexpr double STEP_ULPS = 4 * std::numeric_limits<double>::epsilon();
// Ample for quadratic convergence from any start (a start far below the root roughly doubles per
// step: 1100 steps cover the whole range of doubles).
constexpr int MAX_NEWTON_STEPS = 1200;

struct slope {
    double value;     // l'(rate)
    double curvature; // l''(rate)
};

slope allele_slope(std::span<const double> g, const allele_wells &a, double rate) {
    double value = 0;
    double curvature = 0;
    for (std::size_t k = 0; k < g.size(); ++k) {
        const double m = rate * g[k];
        value -= a.unseen[k] * g[k];
        if (a.seen[k] != 0) {
            // expm1 overflows to +infinity beyond m = 709.78; both terms are then 0 as they should.
            const double up = std::expm1(m);
            value += a.seen[k] * g[k] / up;
            curvature -= a.seen[k] * g[k] * g[k] / (up * seen_probability(m));
        }
    }
    return {value, curvature};
}

} // namespace

allele_wells make_allele_wells(std::span<const double> g, std::span<const std::int32_t> wells,
                               std::span<const std::int32_t> seen) {
    allele_wells a;
    a.seen.resize(g.size());
    a.unseen.resize(g.size());
    for (std::size_t k = 0; k < g.size(); ++k) {
        a.seen[k] = seen[k];
        a.unseen[k] = static_cast<double>(wells[k]) - seen[k];
        a.seen_total += a.seen[k];
        a.unseen_weight += a.unseen[k] * g[k];
        a.well_weight += static_cast<double>(wells[k]) * g[k];
    }
    return a;
}

double allele_log_likelihood(std::span<const double> g, const allele_wells &a, double rate) {
    if (std::isinf(rate)) {
        return saturated(a) ? 0.0 : -INF;
    }
    double sum = 0;
    for (std::size_t k = 0; k < g.size(); ++k) {
        const double m = rate * g[k];
        sum -= a.unseen[k] * m;
        if (a.seen[k] != 0) {
            // log(1 - e^-m) without cancellation at small m; -infinity at m = 0.
            sum += a.seen[k] * std::log(seen_probability(m));
        }
    }
    return sum;
}

double allele_log_likelihood_max(std::span<const double> g, const allele_wells &a) {
    if (never_seen(a) || saturated(a)) {
        return 0.0;
    }
    return allele_log_likelihood(g, a, ml_rate(g, a));
}

double rate_at_slope(std::span<const double> g, const allele_wells &a, double c, double warm) {
    if (never_seen(a)) {
        return c >= -a.well_weight ? 0.0 : INF;
    }
    if (c <= -a.unseen_weight) {
        return INF;
    }
    // A start: the warm value, or the rate at which a single run with all the wells would have
    // the observed fraction seen (the moment estimate of the pooled runs).
    double x = warm;
    if (!(x > 0) || !std::isfinite(x)) {
        double weight = 0;
        double wells = 0;
        for (std::size_t k = 0; k < g.size(); ++k) {
            weight += (a.seen[k] + a.unseen[k]) * g[k];
            wells += a.seen[k] + a.unseen[k];
        }
        const double unseen_fraction = (wells - a.seen_total + 0.5) / (wells + 1);
        x = -std::log(unseen_fraction) / (weight / wells);
    }
    slope s = allele_slope(g, a, x);
    // Right of the root: one Newton step lands on its left (the tangent of a convex decreasing
    // function lies below it), unless it leaves the half-line; then halve until left of the root.
    if (s.value < c) {
        const double next = x - (s.value - c) / s.curvature;
        x = next > 0 && std::isfinite(next) ? next : 0.25 * x;
        s = allele_slope(g, a, x);
        for (int i = 0; s.value < c && i < MAX_NEWTON_STEPS; ++i) {
            x *= 0.25;
            s = allele_slope(g, a, x);
        }
    }
    for (int i = 0; i < MAX_NEWTON_STEPS; ++i) {
        const double step = -(s.value - c) / s.curvature;
        if (!(step > STEP_ULPS * x) || !std::isfinite(step)) {
            break;
        }
        const double next = x + step;
        const slope t = allele_slope(g, a, next);
        if (t.value < c) {
            // Rounding put the iterate past the root: keep whichever side is nearer.
            if (c - t.value < s.value - c) {
                x = next;
            }
            break;
        }
        x = next;
        s = t;
    }
    return x;
}

double ml_rate(std::span<const double> g, const allele_wells &a) {
    return rate_at_slope(g, a, 0.0, 0.0);
}

} // namespace mutfreq::inference
