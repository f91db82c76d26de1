#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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
        const inference::fraction_comparison got = inference::compare_fractions(both);
        ASSERT_TRUE(got.error.empty()) << got.error;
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
        const inference::fraction_comparison got = inference::compare_fractions(set);
        ASSERT_TRUE(got.error.empty());
        EXPECT_EQ(got.statistic, 0.0);
        EXPECT_EQ(got.p, 1.0);
        for (const inference::pair_test &t : got.pairs) {
            EXPECT_EQ(t.p_two_sided, 1.0);
            EXPECT_EQ(t.p_first_greater, 0.5);
        }
    }
    const data_set one[] = {some};
    EXPECT_FALSE(inference::compare_fractions(one).error.empty());
    data_set bad = some;
    bad.seen_count[2][0] = 49;
    const data_set with_bad[] = {some, bad};
    EXPECT_NE(inference::compare_fractions(with_bad).error.find("subject 2"), std::string::npos);
}

// Three subjects: the overall statistic has 2 degrees of freedom (tail exp(-x/2)) and is at least
// each pair's (a common fraction for all is a common fraction for any two).
TEST(fraction_comparison, three_subjects_and_holm_adjustment) {
    const std::vector<data_set> set = {two_by_48(0, 1), two_by_48(3, 6), two_by_48(1, 2)};
    const inference::fraction_comparison got = inference::compare_fractions(set);
    ASSERT_TRUE(got.error.empty());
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

} // namespace
} // namespace mutfreq::test
