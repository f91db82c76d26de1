#include "plan/closed_form.hpp"

#include <cmath>
#include <numbers>

namespace mutfreq::plan {
namespace {

// log(1 - exp(-m)) for m > 0, accurate at both ends: below log 2 the probability 1 - exp(-m) is
// small and expm1 keeps it; above, exp(-m) is small and log1p keeps 1 minus it (Maechler 2012,
// "Accurately computing log(1 - exp(-|a|))", the Rmpfr package vignette).
double log_seen_probability(double m) {
    return m <= std::numbers::ln2 ? std::log(-std::expm1(-m)) : std::log1p(-std::exp(-m));
}

// log(1 - exp(x)) for x <= 0, the same way.
double log_one_minus_exp(double x) {
    return x > -std::numbers::ln2 ? std::log(-std::expm1(x)) : std::log1p(-std::exp(x));
}

} // namespace

closed_form compute_closed_form(const plan_design &design, const plan_truth &truth) {
    const std::vector<double> rate = allele_rates(truth);
    const std::size_t runs = design.ge.size();
    closed_form result;
    double mutant_rate = 0;
    double log_none_saturated = 0; // log prod (1 - p_ik^n_k)
    for (std::size_t i = 0; i < rate.size(); ++i) {
        if (!is_progenitor(truth, i)) {
            mutant_rate += rate[i];
        }
        std::vector<double> p(runs);
        std::vector<double> expected(runs);
        for (std::size_t k = 0; k < runs; ++k) {
            const double m = copies_per_well(rate[i], design.ge[k]);
            const double n = design.wells[k];
            p[k] = seen_probability(m);
            expected[k] = n * p[k];
            if (m > 0) {
                log_none_saturated += log_one_minus_exp(n * log_seen_probability(m));
            }
        }
        result.seen_probability.push_back(std::move(p));
        result.expected_seen.push_back(std::move(expected));
    }
    double well_weight = 0; // sum_k n_k g_k
    for (std::size_t k = 0; k < runs; ++k) {
        well_weight += design.wells[k] * (2 * design.ge[k]);
    }
    result.no_mutant_seen = std::exp(-mutant_rate * well_weight);
    // 0 - expm1 rather than -expm1, so that a sum of 0 gives +0, not -0.
    result.saturated_run = 0.0 - std::expm1(log_none_saturated);
    return result;
}

} // namespace mutfreq::plan
