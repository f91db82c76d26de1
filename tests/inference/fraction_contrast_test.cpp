// The ratio and the difference of two subjects' mutant fractions with their profile-likelihood
// intervals, checked against a profile of the two subjects' joint deviance computed here by brute
// force: each subject's own fraction deviance evaluated on a grid of the second fraction, the sum
// minimised over the grid. And the p-values at the Monte Carlo floor, with Holm's adjustment of
// bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "inference/fraction_comparison.hpp"
#include "inference/profile.hpp"

namespace mutfreq::test {
namespace {

// Two runs of 48 wells (ge 0.5 and 1), progenitors 10 and 20, one mutant 30.
data_set two_by_48(std::int32_t mutant_run1, std::int32_t mutant_run2, std::int32_t p1 = 20,
                   std::int32_t p2 = 30) {
    return {"",         {10, 20, 30}, {10, 20},
            {0.5, 1.0}, {48, 48},     {{p1, p2}, {25, 35}, {mutant_run1, mutant_run2}}};
}

inference::subject_model model_of(const data_set &d) {
    outcome<inference::subject_model> m = inference::make_subject_model(d);
    EXPECT_TRUE(m) << m.refused().message;
    return *std::move(m);
}

// A subject's deviance at phi in (0, 1).
double deviance(const inference::subject_model &m, double phi) {
    inference::profile_workspace work;
    return inference::fraction_deviance(m, phi, 1 - phi, work);
}

// The grid of the second fraction: GRID points spaced evenly on the log scale over LOG_SPAN below
// the top of its range. A spacing of 0.005 in log phi puts the grid's minimum within about 1e-4 of
// the true one for these data (curvature below 10 on the log scale).
constexpr int GRID = 5000;
constexpr double LOG_SPAN = 25;

// D(theta) = min over phi_2 of D_1(theta phi_2) + D_2(phi_2), phi_2 < min(1, 1 / theta).
double grid_ratio_deviance(const inference::subject_model &a, const inference::subject_model &b,
                           double theta) {
    const double top = std::min(1.0, 1.0 / theta);
    double best = std::numeric_limits<double>::infinity();
    for (int k = 0; k < GRID; ++k) {
        const double f2 = top * std::exp(-LOG_SPAN * (k + 0.5) / GRID);
        best = std::min(best, deviance(a, theta * f2) + deviance(b, f2));
    }
    return best;
}

// D(delta) = min over phi_2 in (max(0, -delta), min(1, 1 - delta)) of D_1(phi_2 + delta) +
// D_2(phi_2), the grid dense towards the lower end.
double grid_difference_deviance(const inference::subject_model &a,
                                const inference::subject_model &b, double delta) {
    const double lo = std::max(0.0, -delta);
    const double hi = std::min(1.0, 1 - delta);
    double best = std::numeric_limits<double>::infinity();
    for (int k = 0; k < GRID; ++k) {
        const double f2 = lo + (hi - lo) * std::exp(-LOG_SPAN * (k + 0.5) / GRID);
        best = std::min(best, deviance(a, f2 + delta) + deviance(b, f2));
    }
    return best;
}

struct contrast_case {
    const char *name;
    data_set first;
    data_set second;
    double level;
    double q;              // the deviance the ends solve for, worked out by hand
    bool ratio_lower_zero; // no mutant in the first: the ratio's lower end is 0
    bool ratio_unbounded;  // no mutant in the second: nothing bounds the ratio above
};

void PrintTo(const contrast_case &c, std::ostream *os) {
    *os << c.name;
}

// chi-square quantiles with 1 df, and -2 log((1 - level) / 2) where a fraction is at 0.
constexpr double CHI2_95 = 3.841458820694124;
constexpr double CHI2_99 = 6.634896601021214;
constexpr double EDGE_95 = 7.377758908227872;  // 2 log 40
constexpr double EDGE_99 = 10.596634733096073; // 2 log 200

class ContrastTest : public ::testing::TestWithParam<contrast_case> {};

// Each numeric end of the ratio and the difference lies where the brute-force profile crosses q,
// with the profile below q just inside it and above q just outside; an end at 0 or unbounded has
// the profile below q out to that edge; no interval has zero width or an unknown end.
TEST_P(ContrastTest, EndsAreWhereTheGridProfileCrossesTheCriticalValue) {
    const contrast_case &c = GetParam();
    const inference::subject_model a = model_of(c.first);
    const inference::subject_model b = model_of(c.second);
    const inference::fraction_contrasts got =
        inference::contrast_fractions(a, b, inference::critical_values_at(c.level));
    const interval &ratio = got.ratio.likelihood_interval;
    const interval &difference = got.difference.likelihood_interval;
    ASSERT_TRUE(ratio.known() && difference.known());
    EXPECT_LT(ratio.lower.extended(), ratio.upper.extended());
    EXPECT_LT(difference.lower.extended(), difference.upper.extended());

    // Within 2e-3 of q at an end: the grid's excess (about 1e-4) and the ends' error together.
    constexpr double AT_END = 2e-3;
    constexpr double STEP = 0.02; // relative step inside and outside an end
    const auto ratio_profile = [&](double theta) { return grid_ratio_deviance(a, b, theta); };
    if (c.ratio_lower_zero) {
        EXPECT_EQ(ratio.lower.number(), 0.0);
        EXPECT_LT(ratio_profile(1e-9), c.q);
    } else {
        const double lo = *ratio.lower.number();
        EXPECT_NEAR(ratio_profile(lo), c.q, AT_END) << "ratio lower " << lo;
        EXPECT_LT(ratio_profile(lo * (1 + STEP)), c.q);
        EXPECT_GT(ratio_profile(lo * (1 - STEP)), c.q);
    }
    if (c.ratio_unbounded) {
        EXPECT_TRUE(ratio.upper.is_unbounded());
        EXPECT_FALSE(got.ratio.estimate);
        EXPECT_LT(ratio_profile(1e9), c.q);
    } else {
        ASSERT_TRUE(ratio.upper.is_number());
        const double hi = *ratio.upper.number();
        EXPECT_NEAR(ratio_profile(hi), c.q, AT_END) << "ratio upper " << hi;
        EXPECT_LT(ratio_profile(hi * (1 - STEP)), c.q);
        EXPECT_GT(ratio_profile(hi * (1 + STEP)), c.q);
    }

    const auto difference_profile = [&](double d) { return grid_difference_deviance(a, b, d); };
    const double width = difference.upper.extended() - difference.lower.extended();
    for (const double end : {*difference.lower.number(), *difference.upper.number()}) {
        const double inward = end == *difference.lower.number() ? 1.0 : -1.0;
        EXPECT_NEAR(difference_profile(end), c.q, AT_END) << "difference end " << end;
        EXPECT_LT(difference_profile(end + inward * STEP * width), c.q);
        EXPECT_GT(difference_profile(end - inward * STEP * width), c.q);
    }
    const std::optional<double> fa = inference::fraction_estimate(a);
    const std::optional<double> fb = inference::fraction_estimate(b);
    EXPECT_EQ(got.difference.estimate, *fa - *fb);
    if (*fb > 0) {
        EXPECT_EQ(got.ratio.estimate, *fa / *fb);
    }
}

INSTANTIATE_TEST_SUITE_P(
    TwoByFortyEight, ContrastTest,
    ::testing::Values(
        contrast_case{"Interior95", two_by_48(3, 6), two_by_48(1, 2), 0.95, CHI2_95, false, false},
        contrast_case{"Interior99", two_by_48(3, 6), two_by_48(1, 2), 0.99, CHI2_99, false, false},
        contrast_case{"FewerProgenitorWells95", two_by_48(2, 3), two_by_48(4, 5, 10, 15), 0.95,
                      CHI2_95, false, false},
        contrast_case{"SecondWithoutMutant95", two_by_48(2, 3), two_by_48(0, 0), 0.95, EDGE_95,
                      false, true},
        contrast_case{"SecondWithoutMutant99", two_by_48(2, 3), two_by_48(0, 0), 0.99, EDGE_99,
                      false, true},
        contrast_case{"FirstWithoutMutant95", two_by_48(0, 0), two_by_48(2, 4), 0.95, EDGE_95, true,
                      false}),
    [](const ::testing::TestParamInfo<contrast_case> &info) { return info.param.name; });

// Neither subject saw a mutant: nothing bounds the ratio, the difference is bounded by what each
// subject's wells rule out, and no figure is NaN.
TEST(ContrastEdgeTest, NoMutantInEitherSubject) {
    const inference::subject_model a = model_of(two_by_48(0, 0));
    const inference::subject_model b = model_of(two_by_48(0, 0, 10, 15));
    const inference::fraction_contrasts got =
        inference::contrast_fractions(a, b, inference::critical_values_at(0.95));
    EXPECT_FALSE(got.ratio.estimate);
    EXPECT_EQ(got.ratio.likelihood_interval.lower.number(), 0.0);
    EXPECT_TRUE(got.ratio.likelihood_interval.upper.is_unbounded());
    EXPECT_EQ(got.difference.estimate, 0.0);
    const interval &d = got.difference.likelihood_interval;
    ASSERT_TRUE(d.finite());
    // Each end is where the other subject sits at 0 and this one at the edge value of its own.
    EXPECT_NEAR(grid_difference_deviance(a, b, *d.upper.number()), EDGE_95, 2e-3);
    EXPECT_NEAR(grid_difference_deviance(a, b, *d.lower.number()), EDGE_95, 2e-3);
    EXPECT_LT(*d.lower.number(), 0.0);
    EXPECT_GT(*d.upper.number(), 0.0);
}

// Subjects at the edges of what the wells can show: a mutant seen in every well (fraction 1), a
// progenitor seen in every well (the fraction only bounded), nothing seen at all (no estimate).
// Every pair gives ordered intervals with known ends inside the figures' ranges, never NaN.
TEST(ContrastEdgeTest, EdgeSubjectsGiveOrderedKnownIntervals) {
    const data_set saturated_mutant = two_by_48(48, 48);
    const data_set saturated_progenitor = two_by_48(2, 3, 48, 48);
    const data_set nothing = two_by_48(0, 0, 0, 0);
    data_set nothing_at_all = nothing;
    nothing_at_all.seen_count[1] = {0, 0};
    const std::vector<data_set> subjects = {two_by_48(2, 3), two_by_48(0, 0), saturated_mutant,
                                            saturated_progenitor, nothing_at_all};
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        for (std::size_t j = 0; j < subjects.size(); ++j) {
            const inference::fraction_contrasts got = inference::contrast_fractions(
                model_of(subjects[i]), model_of(subjects[j]), inference::critical_values_at(0.95));
            for (const inference::share_contrast *c : {&got.ratio, &got.difference}) {
                const interval &range = c->likelihood_interval;
                EXPECT_TRUE(range.known()) << i << " " << j;
                EXPECT_LT(range.lower.extended(), range.upper.extended()) << i << " " << j;
                if (c->estimate) {
                    EXPECT_FALSE(std::isnan(*c->estimate));
                    EXPECT_TRUE(range.contains(*c->estimate)) << i << " " << j;
                }
            }
            EXPECT_GE(got.ratio.likelihood_interval.lower.extended(), 0.0);
            EXPECT_GE(got.difference.likelihood_interval.lower.extended(), -1.0);
            EXPECT_LE(got.difference.likelihood_interval.upper.extended(), 1.0);
        }
    }
}

// The floor 1 / (B + 1) is a bound, and Holm's adjusted value is one where bounds alone attain the
// step-down maximum.
TEST(MonteCarloFloorTest, FloorAndHolmBounds) {
    EXPECT_TRUE(inference::at_monte_carlo_floor(1.0 / 1000, 999));
    EXPECT_FALSE(inference::at_monte_carlo_floor(2.0 / 1000, 999));
    EXPECT_FALSE(inference::at_monte_carlo_floor(1.0 / 1000, 0)); // not simulated: chi-square

    struct holm_case {
        std::vector<double> p;
        std::vector<bool> bound;
        std::vector<bool> want;
    };
    const double floor = 0.001;
    const std::vector<holm_case> cases = {
        // 3 x floor = 0.003 is the largest term for the first; 0.02 x 2 for the second; exact.
        {{floor, 0.02, 0.5}, {true, false, false}, {true, false, false}},
        // Two floors: 3 x 0.001, then 2 x 0.001 below it: both bounds.
        {{floor, floor, 0.5}, {true, true, false}, {true, true, false}},
        // The exact 0.0025 x 2 = 0.005 exceeds 3 x floor: the second's value is exact, and so is
        // the third's (its own term 0.5 is largest).
        {{floor, 0.0025, 0.5}, {true, false, false}, {true, false, false}},
        // Capped at 1: exact however it was reached.
        {{0.6, 0.7}, {true, true}, {false, false}},
    };
    for (const holm_case &c : cases) {
        EXPECT_EQ(inference::holm_bounds(c.p, c.bound), c.want);
    }
}

// With a level, compare_fractions gives each subject its likelihood analysis's fraction and
// interval, and each pair the contrasts of contrast_fractions; a p-value of 1 / (B + 1) is flagged.
TEST(CompareWithLevelTest, SharesAreTheAnalysisAndTheFloorIsFlagged) {
    const std::vector<data_set> set = {two_by_48(6, 12), two_by_48(0, 0)};
    inference::calibration_settings calibration;
    calibration.simulations = 99;
    const auto got_made = inference::compare_fractions(set, calibration, {}, 0.99);
    ASSERT_TRUE(got_made) << got_made.refused().message;
    const inference::fraction_comparison &got = *got_made;
    ASSERT_EQ(got.shares.size(), 2u);
    for (std::size_t s = 0; s < 2; ++s) {
        const inference::likelihood_results own = *inference::analyse_likelihood(set[s], 0.99);
        EXPECT_EQ(got.shares[s].share.estimate, own.mutant_fraction.estimate);
        EXPECT_EQ(got.shares[s].share.likelihood_interval, own.mutant_fraction.likelihood_interval);
    }
    const inference::fraction_contrasts want = inference::contrast_fractions(
        model_of(set[0]), model_of(set[1]), inference::critical_values_at(0.99));
    ASSERT_EQ(got.pairs.size(), 1u);
    const inference::pair_test &t = got.pairs[0];
    EXPECT_EQ(t.ratio.likelihood_interval, want.ratio.likelihood_interval);
    EXPECT_EQ(t.difference.likelihood_interval, want.difference.likelihood_interval);
    // 18 mutant wells against none: no null draw is as extreme.
    EXPECT_EQ(t.p_two_sided, 0.01);
    EXPECT_TRUE(t.p_two_sided_bound && t.p_two_sided_holm_bound && t.p_first_greater_bound);
    EXPECT_FALSE(t.p_first_less_bound);
    EXPECT_TRUE(got.p_bound);
    // Without a level: the tests alone.
    EXPECT_TRUE(inference::compare_fractions(set)->shares.empty());
}

} // namespace
} // namespace mutfreq::test
