#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "inference/fraction_comparison.hpp"
#include "reference_likelihood.hpp"

namespace mutfreq::test {
namespace {

using reference::real;

data_set two_by_48(std::int32_t mutant_run1, std::int32_t mutant_run2, std::int32_t p1 = 20,
                   std::int32_t p2 = 30) {
    return {"",         {10, 20, 30}, {10, 20},
            {0.5, 1.0}, {48, 48},     {{p1, p2}, {25, 35}, {mutant_run1, mutant_run2}}};
}

real logistic(real z) {
    return 1 / (1 + std::exp(-z));
}

// LR = min over a common phi of D_1 + D_2, the reference's deviances minimised by golden section
// on the log odds between the two estimates.
real reference_lr(const data_set &a, const data_set &b) {
    const reference::subject sa = reference::make_subject(a);
    const reference::subject sb = reference::make_subject(b);
    const auto estimate = [](const reference::subject &s) {
        real m = 0, t = 0;
        for (const reference::allele &x : s.alleles) {
            const real r = reference::ml_rate(s, x);
            (x.mutant ? m : t) += r;
        }
        return m / (m + t);
    };
    const real ea = estimate(sa), eb = estimate(sb);
    const real hi = std::log(std::max(ea, eb) / (1 - std::max(ea, eb)));
    const real lo =
        std::min(ea, eb) == 0 ? hi - 40 : std::log(std::min(ea, eb) / (1 - std::min(ea, eb)));
    return -reference::golden_max(
        [&](real z) {
            const real phi = logistic(z);
            return -(reference::fraction_deviance(sa, phi) + reference::fraction_deviance(sb, phi));
        },
        lo, hi, 60);
}

TEST(fraction_comparison, pair_statistic_matches_an_independent_minimum) {
    struct pair_case {
        data_set a, b;
    };
    const std::vector<pair_case> cases = {
        {two_by_48(0, 1), two_by_48(3, 6)},         // sparse against more
        {two_by_48(0, 0), two_by_48(2, 1)},         // no mutant seen against some
        {two_by_48(2, 3), two_by_48(2, 3, 10, 15)}, // same mutants, fewer progenitor wells
    };
    for (const pair_case &c : cases) {
        const data_set both[] = {c.a, c.b};
        const auto got_made = inference::compare_fractions(both);
        ASSERT_TRUE(got_made) << got_made.refused().message;
        const inference::fraction_comparison &got = *got_made;
        const double want = static_cast<double>(reference_lr(c.a, c.b));
        EXPECT_NEAR(got.statistic, want, 1e-7 * want + 1e-9);
        EXPECT_EQ(got.df, 1);
        EXPECT_NEAR(got.p, std::erfc(std::sqrt(want / 2)), 1e-8);
        ASSERT_EQ(got.pairs.size(), 1u);
        const inference::pair_test &t = got.pairs[0];
        EXPECT_NEAR(t.statistic, got.statistic, 1e-12 * want + 1e-14);
        // The first subject has the smaller fraction in every case: the signed root is negative.
        EXPECT_NEAR(t.signed_root, -std::sqrt(want), 1e-7);
        EXPECT_NEAR(t.p_first_less, 0.5 * std::erfc(std::sqrt(want) / std::sqrt(2.0)), 1e-8);
        EXPECT_NEAR(t.p_first_greater + t.p_first_less, 1.0, 1e-14);
        EXPECT_DOUBLE_EQ(t.p_two_sided_holm, t.p_two_sided); // one pair: nothing to adjust
    }
}

TEST(fraction_comparison, equal_or_empty_subjects_give_a_defined_null_result) {
    const data_set none = two_by_48(0, 0);
    const data_set some = two_by_48(2, 3);
    for (const std::vector<data_set> &set :
         {std::vector<data_set>{none, none}, std::vector<data_set>{some, some, some}}) {
        const auto got_made = inference::compare_fractions(set);
        ASSERT_TRUE(got_made) << got_made.refused().message;
        const inference::fraction_comparison &got = *got_made;
        EXPECT_EQ(got.statistic, 0.0);
        EXPECT_EQ(got.p, 1.0);
        for (const inference::pair_test &t : got.pairs) {
            EXPECT_EQ(t.p_two_sided, 1.0);
            EXPECT_EQ(t.p_first_greater, 0.5);
        }
    }
    const data_set one[] = {some};
    EXPECT_FALSE(inference::compare_fractions(one));
    // A subject the model refuses: a count above its wells, and a ge whose allele copies per well
    // (twice the ge) are not a finite number, which the calibration would otherwise draw from.
    data_set above_wells = some;
    above_wells.seen_count[2][0] = 49;
    data_set huge_ge = some;
    huge_ge.ge[0] = 1e308;
    inference::calibration_settings calibration;
    calibration.simulations = 9;
    for (const auto &[bad, why] : {std::pair{above_wells, "seen count"}, {huge_ge, "too large"}}) {
        SCOPED_TRACE(why);
        const data_set with_bad[] = {some, bad};
        const auto refused = inference::compare_fractions(with_bad, calibration);
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.refused().message.starts_with("subject 2: "))
            << refused.refused().message;
        EXPECT_NE(refused.refused().message.find(why), std::string::npos)
            << refused.refused().message;
    }
}

// Three subjects: the overall statistic has 2 degrees of freedom (tail exp(-x/2)) and is at least
// each pair's (a common fraction for all is a common fraction for any two).
TEST(fraction_comparison, three_subjects_and_holm_adjustment) {
    const std::vector<data_set> set = {two_by_48(0, 1), two_by_48(3, 6), two_by_48(1, 2)};
    const auto got_made = inference::compare_fractions(set);
    ASSERT_TRUE(got_made) << got_made.refused().message;
    const inference::fraction_comparison &got = *got_made;
    EXPECT_EQ(got.df, 2);
    EXPECT_NEAR(got.p, std::exp(-got.statistic / 2), 1e-14);
    ASSERT_EQ(got.pairs.size(), 3u);
    for (const inference::pair_test &t : got.pairs) {
        EXPECT_LE(t.statistic, got.statistic + 1e-9);
        EXPECT_GE(t.p_two_sided_holm, t.p_two_sided);
    }
    // Holm by hand: sorted 0.005, 0.01, 0.03, 0.04 times 4, 3, 2, 1, running maximum.
    const std::vector<double> p = {0.01, 0.04, 0.03, 0.005};
    const std::vector<double> want = {0.03, 0.06, 0.06, 0.02};
    const std::vector<double> adjusted = inference::holm_adjust(p);
    for (std::size_t i = 0; i < p.size(); ++i) {
        EXPECT_NEAR(adjusted[i], want[i], 1e-15);
    }
    const std::vector<double> big = {0.5, 0.9};
    EXPECT_EQ(inference::holm_adjust(big), (std::vector<double>{1.0, 1.0})); // 2 * 0.5 caps at 1
}

// Ties: statistics within the tolerance of each other (or of 0) are tied, and a signed root
// ranks by its sign first; the tie-breaking p-values lie between the strict and the conservative
// count, and the one-sided pair adds up to 1 + 1 / (B + 1).
TEST(fraction_comparison, monte_carlo_ranks_with_ties) {
    const double t = 4.17;
    const std::vector<double> null = {0, 1e-12, 4.17 * (1 + 1e-12), 4.17, 5, 9, 4.1, 0};
    const inference::null_rank rank = inference::rank_statistic(null, t);
    EXPECT_EQ(rank.above, 2u);
    EXPECT_EQ(rank.tied, 2u);
    EXPECT_EQ(rank.draws, 8u);
    const inference::null_rank zero = inference::rank_statistic(null, 3e-10);
    EXPECT_EQ(zero.tied, 3u); // 0, 1e-12 and 0
    EXPECT_EQ(zero.above, 5u);

    const std::vector<double> roots = {0, -1e-6, 2, 2 * (1 + 1e-12), -2, 3, -3, 1};
    const inference::null_rank r = inference::rank_signed_root(roots, 2);
    EXPECT_EQ(r.above, 1u); // 3
    EXPECT_EQ(r.tied, 2u);  // 2 and 2(1 + 1e-12)
    const inference::null_rank at_zero = inference::rank_signed_root(roots, 1e-7);
    EXPECT_EQ(at_zero.tied, 2u); // 0 and -1e-6: their squares are within rounding of 0
    EXPECT_EQ(at_zero.above, 4u);
    const inference::null_rank below = inference::reversed(r);
    EXPECT_EQ(below.above, 5u);

    for (const double u : {0.0, 0.2, 0.34, 0.5, 0.67, 0.9999}) {
        const double p = inference::randomised_p(r, u);
        EXPECT_GE(p, (1.0 + 1) / 9);
        EXPECT_LE(p, inference::conservative_p(r));
        EXPECT_NEAR(p * 9, std::round(p * 9), 1e-12);
        EXPECT_NEAR(p + inference::randomised_p(below, u, true), 1 + 1.0 / 9, 1e-15);
    }
    EXPECT_EQ(inference::randomised_p(r, 0.0), 2.0 / 9);
    EXPECT_EQ(inference::randomised_p(r, 0.9999), 4.0 / 9);
    EXPECT_EQ(inference::conservative_p(r), 4.0 / 9);
}

// The size of the Monte Carlo test on a statistic with heavy ties (mostly 0, as with few mutant
// wells): with the null simple, rejection at p <= alpha with alpha (B + 1) whole has rate alpha
// exactly when ties are broken at random, and well below it when every tie counts as above.
TEST(fraction_comparison, randomised_ties_give_the_exact_size) {
    constexpr int B = 19; // alpha (B + 1) = 1
    constexpr int SETS = 40000;
    std::mt19937_64 random(2006);
    std::poisson_distribution<int> count(0.3);
    std::uniform_real_distribution<double> uniform(0, 1);
    int randomised = 0;
    int conservative = 0;
    for (int i = 0; i < SETS; ++i) {
        const double t = count(random);
        std::vector<double> null(B);
        for (double &x : null) {
            x = count(random);
        }
        const inference::null_rank rank = inference::rank_statistic(null, t);
        randomised += inference::randomised_p(rank, uniform(random)) <= 0.05 ? 1 : 0;
        conservative += inference::conservative_p(rank) <= 0.05 ? 1 : 0;
    }
    const double se = std::sqrt(0.05 * 0.95 / SETS);
    EXPECT_NEAR(randomised / double(SETS), 0.05, 4 * se);
    EXPECT_LT(conservative / double(SETS), 0.03); // 2.1%
}

// Two subjects without a mutant: every draw ties at 0, so the calibrated p-value is the
// tie-breaking uniform's rank: on the grid of 1 / (B + 1), the same for any thread count, another
// for another seed; counting the ties above gives 1.
TEST(fraction_comparison, calibrated_p_of_all_ties_is_reproducible) {
    const std::vector<data_set> none = {two_by_48(0, 0), two_by_48(0, 0)};
    inference::calibration_settings calibration;
    calibration.simulations = 99;
    const auto one_made = inference::compare_fractions(none, calibration);
    ASSERT_TRUE(one_made) << one_made.refused().message;
    const inference::fraction_comparison &one = *one_made;
    calibration.threads = 2;
    const inference::fraction_comparison two = *inference::compare_fractions(none, calibration);
    EXPECT_EQ(one.statistic, 0.0);
    EXPECT_EQ(one.p, two.p);
    EXPECT_EQ(one.p_conservative, 1.0);
    EXPECT_NEAR(one.p * 100, std::round(one.p * 100), 1e-12);
    EXPECT_EQ(one.pairs[0].p_two_sided, one.p);
    EXPECT_NEAR(one.pairs[0].p_first_greater + one.pairs[0].p_first_less, 1.01, 1e-12);
    std::vector<double> seen;
    for (const std::int32_t seed : {1, 2, 3, 4, 5}) {
        calibration.seed = seed;
        seen.push_back(inference::compare_fractions(none, calibration)->p);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_LT(seen.front(), seen.back());
}

} // namespace
} // namespace mutfreq::test
