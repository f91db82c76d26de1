#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "inference/model_check.hpp"
#include "inference/single_hit.hpp"

namespace mutfreq::test {
namespace {

// The binomial deviance written out with the fitted probability, in long double, and the
// chi-square tails of 1 and 2 degrees of freedom in closed form: erfc(sqrt(x/2)) and exp(-x/2).
struct fit_case {
    std::vector<double> g;
    std::vector<std::int32_t> wells;
    std::vector<std::int32_t> seen;
    double rate;
};

long double plain_deviance(const fit_case &c) {
    long double sum = 0;
    for (std::size_t k = 0; k < c.g.size(); ++k) {
        const long double n = c.wells[k], s = c.seen[k];
        const long double p = 1 - std::exp(-static_cast<long double>(c.rate) * c.g[k]);
        if (s > 0) {
            sum += s * std::log(s / (n * p));
        }
        if (s < n) {
            sum += (n - s) * std::log((n - s) / (n * (1 - p)));
        }
    }
    return 2 * sum;
}

TEST(model_check, deviance_and_p_value_match_the_plain_formulas) {
    const std::vector<fit_case> cases = {
        {{1.5, 1.5, 1.5}, {120, 120, 88}, {66, 60, 63}, 0.0}, // the example's allele 94
        {{1.5, 1.5, 1.5}, {120, 120, 88}, {88, 55, 88}, 0.0}, // seen in every well of run 3
        {{1.0, 2.0, 4.0}, {96, 96, 96}, {0, 0, 1}, 0.0},      // sparse
        {{1.0, 2.0}, {48, 48}, {20, 30}, 0.0},                // two runs: 1 df
        {{1.0, 2.0}, {48, 48}, {20, 30}, 0.2},                // away from the fitted rate
    };
    for (const fit_case &c0 : cases) {
        fit_case c = c0;
        const inference::allele_wells a = inference::make_allele_wells(c.g, c.wells, c.seen);
        if (c.rate == 0) {
            c.rate = inference::ml_rate(c.g, a);
        }
        const inference::goodness_of_fit fit = inference::allele_goodness_of_fit(c.g, a, c.rate);
        const double want = static_cast<double>(plain_deviance(c));
        EXPECT_NEAR(fit.deviance, want, 1e-10 * want + 1e-12);
        EXPECT_EQ(fit.df, static_cast<int>(c.g.size()) - 1);
        EXPECT_TRUE(fit.testable);
        const double tail = fit.df == 1 ? std::erfc(std::sqrt(want / 2)) : std::exp(-want / 2);
        EXPECT_NEAR(fit.p, tail, 1e-12 + 1e-10 * tail);
    }
}

TEST(model_check, exact_fits_and_a_single_run) {
    const std::vector<double> g = {1.0, 2.0};
    const std::vector<std::int32_t> wells = {48, 48};
    const double inf = std::numeric_limits<double>::infinity();
    // Seen in every well of every run, or in none: the single-hit model fits exactly.
    for (const std::int32_t s : {48, 0}) {
        const std::vector<std::int32_t> seen = {s, s};
        const auto a = inference::make_allele_wells(g, wells, seen);
        const auto fit = inference::allele_goodness_of_fit(g, a, s == 0 ? 0.0 : inf);
        EXPECT_EQ(fit.deviance, 0.0);
        EXPECT_EQ(fit.p, 1.0);
    }
    const std::vector<double> one_g = {1.0};
    const std::vector<std::int32_t> one_wells = {48}, one_seen = {20};
    const auto a = inference::make_allele_wells(one_g, one_wells, one_seen);
    const auto fit = inference::allele_goodness_of_fit(one_g, a, inference::ml_rate(one_g, a));
    EXPECT_FALSE(fit.testable);
    EXPECT_EQ(fit.df, 0);
    EXPECT_NEAR(fit.deviance, 0.0, 1e-9);
}

} // namespace
} // namespace mutfreq::test
