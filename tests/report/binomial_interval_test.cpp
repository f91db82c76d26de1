#include "report/binomial_interval.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace mutfreq {
namespace {

TEST(NormalQuantile, KnownPoints) {
    EXPECT_NEAR(two_sided_normal_quantile(0.95), 1.959963984540054, 1e-12);
    EXPECT_NEAR(two_sided_normal_quantile(0.99), 2.5758293035489004, 1e-12);
    EXPECT_NEAR(two_sided_normal_quantile(0.90), 1.6448536269514722, 1e-12);
}

// At an end strictly inside (0, 1) the score statistic |k - n p| / sqrt(n p (1 - p)) equals z: that
// is what defines Wilson's interval, checked here without its closed form.
TEST(Wilson, EndsAreWhereTheScoreTestJustRejects) {
    const double z = 1.959963984540054;
    const int cases[][2] = {{3, 120}, {5, 120}, {66, 120}, {63, 88}, {1, 48}, {47, 48}, {1, 2}};
    for (const auto &[k, n] : cases) {
        const auto interval = wilson_interval(k, n, z);
        for (const double p : {interval.lower.extended(), interval.upper.extended()}) {
            const double score = std::fabs(k - n * p) / std::sqrt(n * p * (1 - p));
            EXPECT_NEAR(score, z, 1e-9) << k << " of " << n;
        }
        EXPECT_LT(interval.lower.extended(), static_cast<double>(k) / n);
        EXPECT_GT(interval.upper.extended(), static_cast<double>(k) / n);
    }
}

// None and all positive: one end exactly 0 or 1, the other z^2 / (n + z^2) from it (for n = 10 at
// 95%: 0.2775, as tabled by Brown, Cai & DasGupta 2001), never zero width.
TEST(Wilson, NoneOrAllPositive) {
    const double z = 1.959963984540054;
    const auto none = wilson_interval(0, 10, z);
    EXPECT_EQ(none.lower.extended(), 0.0);
    EXPECT_NEAR(none.upper.extended(), 0.27754, 1e-5);
    const auto all = wilson_interval(88, 88, z);
    EXPECT_EQ(all.upper.extended(), 1.0);
    EXPECT_NEAR(all.lower.extended(), 88 / (88 + z * z), 1e-12);
    const auto single = wilson_interval(1, 1, z);
    EXPECT_GT(single.upper.extended() - single.lower.extended(), 0.5);
}

} // namespace
} // namespace mutfreq
