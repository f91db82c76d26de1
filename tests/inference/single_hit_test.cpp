#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "classic/service/classic_service.hpp"
#include "inference/profile.hpp"
#include "inference/single_hit.hpp"
#include "support/fixtures.hpp"

namespace mutfreq::test {
namespace {

// The maximum-likelihood rates agree with the classic estimation wherever both are finite: the
// same likelihood, two solvers (the classic step search stops at about 1e-7 relative).
TEST(single_hit, ml_rates_agree_with_the_classic_estimation) {
    const std::vector<fixture_data> sets = {
        example_data_set(),
        {{0.5, 1.0}, {48, 48}, {10, 20, 30}, {10, 20}, {{20, 30}, {25, 35}, {0, 1}}},
        {{0.3, 0.6, 1.2},
         {96, 96, 96},
         {10, 30, 31},
         {10, 10},
         {{40, 60, 80}, {2, 3, 5}, {0, 0, 1}}},
        {{0.05, 0.5, 5}, {96, 96, 96}, {1, 2}, {1, 2}, {{1, 20, 95}, {0, 3, 40}}},
    };
    for (const fixture_data &d : sets) {
        // One replicate: the rates are those of the entered data, whatever the bootstrap gives.
        const classic::bootstrap_analysis record = classic::analyse(as_data_set(d), 0, 1, false);
        const auto model = inference::make_subject_model(as_data_set(d));
        ASSERT_TRUE(model) << model.refused().message;
        for (std::size_t i = 0; i + 1 < model->alleles.size(); ++i) {
            EXPECT_NEAR(model->ml_rate[i], record.rate[i], 1e-6 * model->ml_rate[i]);
        }
    }
}

// rate_at_slope solves l'(rate) = c wherever a finite root exists, from any start, and returns the
// edges where none does.
TEST(single_hit, rate_at_slope_solves_the_score_equation_from_any_start) {
    const std::vector<double> g = {1.0, 2.0, 4.0};
    const std::vector<std::int32_t> wells = {48, 48, 48};
    const auto partly =
        inference::make_allele_wells(g, wells, std::vector<std::int32_t>{3, 10, 47});
    const auto full = inference::make_allele_wells(g, wells, std::vector<std::int32_t>{48, 48, 48});
    const auto none = inference::make_allele_wells(g, wells, std::vector<std::int32_t>{0, 0, 0});
    const double inf = std::numeric_limits<double>::infinity();
    const auto slope = [&](const inference::allele_wells &a, double x) {
        double sum = 0;
        for (std::size_t k = 0; k < g.size(); ++k) {
            sum += g[k] * (a.seen[k] / std::expm1(x * g[k]) - a.unseen[k]);
        }
        return sum;
    };
    // U = 45 * 1 + 38 * 2 + 1 * 4 = 125: roots exist for c > -125.
    for (const double c : {-124.9, -100.0, -10.0, 0.0, 10.0, 1e4, 1e8}) {
        for (const double warm : {0.0, 1e-9, 0.3, 50.0}) {
            const double x = inference::rate_at_slope(g, partly, c, warm);
            ASSERT_TRUE(std::isfinite(x) && x > 0) << c << " " << warm;
            EXPECT_NEAR(slope(partly, x), c, 1e-10 * (std::fabs(c) + 125)) << c << " " << warm;
        }
    }
    EXPECT_EQ(inference::rate_at_slope(g, partly, -125.0, 0.3), inf);
    EXPECT_EQ(inference::rate_at_slope(g, full, 0.0, 0.3), inf);
    const double far = inference::rate_at_slope(g, full, 1e-200, 0.3);
    EXPECT_TRUE(std::isfinite(far));
    EXPECT_NEAR(slope(full, far), 1e-200, 1e-210);
    // Seen in no well: the line -G rate, G = 48 * 7.
    EXPECT_EQ(inference::rate_at_slope(g, none, -336.0, 1.0), 0.0);
    EXPECT_EQ(inference::rate_at_slope(g, none, -336.5, 1.0), inf);
    EXPECT_EQ(inference::ml_rate(g, none), 0.0);
}

} // namespace
} // namespace mutfreq::test
