#include "classic/numeric/normal_cdf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace mutfreq::test {
namespace {

// Independent values of both tails in extended precision: P(Z <= x) = erfc(-x / sqrt 2) / 2.
long double exact_lower(double x) {
    return 0.5L * std::erfc(-static_cast<long double>(x) / std::sqrt(2.0L));
}

long double exact_upper(double x) {
    return 0.5L * std::erfc(static_cast<long double>(x) / std::sqrt(2.0L));
}

double relative_error(double value, long double exact) {
    return static_cast<double>(std::fabs((value - exact) / exact));
}

struct tails {
    double lower, upper;
};

struct tails_case {
    double x, lower, upper;
};

tails tails_at(double x) {
    tails t{};
    normal_cdf(x, t.lower, t.upper);
    return t;
}

TEST(NormalCdf, AgreesWithExtendedPrecisionOverTheWholeRange) {
    // A grid of 1/1024 over [-37, 37] (every double on it is exact) plus the range boundaries and
    // their neighbours. Beyond |x| = 37 the smaller tail is subnormal or 0.
    std::vector<double> xs;
    for (int i = -37 * 1024; i <= 37 * 1024; ++i) {
        xs.push_back(i / 1024.0);
    }
    for (const double boundary : {0.66291, 5.656854248}) {
        for (const double b : {boundary, -boundary}) {
            xs.push_back(b);
            xs.push_back(std::nextafter(b, 0.0));
            xs.push_back(std::nextafter(b, 2 * b));
        }
    }
    for (const double x : xs) {
        SCOPED_TRACE("x = " + std::to_string(x));
        const tails t = tails_at(x);
        const long double lower = exact_lower(x);
        const long double upper = exact_upper(x);
        ASSERT_GE(std::min(lower, upper), static_cast<long double>(DBL_MIN));
        EXPECT_LE(relative_error(t.lower, lower), 1e-12);
        EXPECT_LE(relative_error(t.upper, upper), 1e-12);
        // lower + upper is 1 up to rounding.
        EXPECT_LE(std::fabs(t.lower + t.upper - 1), DBL_EPSILON);
        // The computation is odd in x (the far-tail split on the signed x included), so the two
        // tails are exact mirror images.
        const tails mirrored = tails_at(-x);
        EXPECT_EQ(mirrored.lower, t.upper);
        EXPECT_EQ(mirrored.upper, t.lower);
    }
}

TEST(NormalCdf, SpecialValues) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Exact results: the centre, and the far tails where the smaller tail is 0 after the floor
    // and the larger is 1. 2^31 / 1.6 is where the split of the Gaussian factor would leave the
    // 32-bit range.
    const tails_case exact_cases[] = {
        {0.0, 0.5, 0.5},      {-0.0, 0.5, 0.5}, {-38.5, 0, 1}, {-40, 0, 1},
        {40, 1, 0},           {-1e10, 0, 1},    {1e10, 1, 0},  {-1342177280.0, 0, 1},
        {1342177280.0, 1, 0}, {-1e300, 0, 1},   {1e300, 1, 0}, {-DBL_MAX, 0, 1},
        {-inf, 0, 1},         {inf, 1, 0},
    };
    for (const auto &c : exact_cases) {
        SCOPED_TRACE("x = " + std::to_string(c.x));
        const tails t = tails_at(c.x);
        EXPECT_EQ(t.lower, c.lower);
        EXPECT_EQ(t.upper, c.upper);
        // The floor leaves no negative zero.
        EXPECT_FALSE(std::signbit(t.lower));
        EXPECT_FALSE(std::signbit(t.upper));
    }

    // At -10 the far-tail value, below 1e-23; its complement rounds to 1.
    const tails ten = tails_at(-10);
    EXPECT_LT(ten.lower, 1e-23);
    EXPECT_LE(relative_error(ten.lower, exact_lower(-10)), 1e-12);
    EXPECT_EQ(ten.upper, 1);

    // The two-sided 5% point: just below 2.5% and just above 97.5%, and exchanged for +x.
    const tails left = tails_at(-1.959964);
    EXPECT_LT(left.lower, 0.025);
    EXPECT_GT(left.lower, 0.025 - 1e-8);
    EXPECT_GT(left.upper, 0.975);
    EXPECT_LT(left.upper, 0.975 + 1e-8);
    const tails right = tails_at(1.959964);
    EXPECT_EQ(right.lower, left.upper);
    EXPECT_EQ(right.upper, left.lower);

    // At -38 the lower tail is subnormal and kept; its few significant bits still match.
    const tails subnormal = tails_at(-38);
    EXPECT_EQ(std::fpclassify(subnormal.lower), FP_SUBNORMAL);
    EXPECT_LE(relative_error(subnormal.lower, exact_lower(-38)), 1e-6);
    EXPECT_EQ(subnormal.upper, 1);

    const tails nan = tails_at(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(nan.lower));
    EXPECT_TRUE(std::isnan(nan.upper));
}

TEST(NormalCdf, ReproducibleBitForBit) {
    // Values pinned to the last bit on both sides of each range boundary and across every range,
    // so that a change of a coefficient, a boundary, the split of the Gaussian factor or an order
    // of operations shows: each formula stays accurate a little beyond its range, so the
    // comparison with extended precision cannot see such changes.
    const tails_case cases[] = {
        {0x1.3333333333333p-2, 0x1.3c5ee2cc40b79p-1, 0x1.87423a677e90ep-2},   // 0.3
        {-0x1.4cccccccccccdp-1, 0x1.0808cf953f78p-2, 0x1.7bfb98356044p-1},    // -0.65
        {0x1.5368f08461f9fp-1, 0x1.7e1bcea074aa2p-1, 0x1.03c862bf16abcp-2},   // 0.66291
        {0x1.5368f08461fap-1, 0x1.7e1bcea074aa2p-1, 0x1.03c862bf16abbp-2},    // the next double
        {0x1.53691212513b6p-1, 0x1.7e1bd95f5a90fp-1, 0x1.03c84d414ade2p-2},   // 0.662911
        {-0x1.6666666666666p-1, 0x1.ef8aa3a8f356p-3, 0x1.841d5715c32a8p-1},   // -0.7
        {-0x1.f5c03361565c3p+0, 0x1.999998a13b63p-6, 0x1.f333333af624ep-1},   // -1.959964
        {0x1.8p+1, 0x1.ff4f10f033d25p-1, 0x1.61de1f985b5d7p-10},              // 3
        {-0x1.2p+2, 0x1.c80728dd3b038p-19, 0x1.ffff8dfe35c8bp-1},             // -4.5
        {0x1.5333333333333p+2, 0x1.fffffe0ea19b2p-1, 0x1.f15e64e18a03fp-25},  // 5.3
        {-0x1.6p+2, 0x1.463cfa9c7fce8p-26, 0x1.ffffff5ce182bp-1},             // -5.5
        {0x1.6a09e6665983ep+2, 0x1.ffffffbdc88bap-1, 0x1.08ddd16272e44p-27},  // 5.656854248
        {0x1.6a09e6665983fp+2, 0x1.ffffffbdc88bap-1, 0x1.08ddd16272e2dp-27},  // the next double
        {-0x1.6a09e6676c64ap+2, 0x1.08ddd148918d8p-27, 0x1.ffffffbdc88bbp-1}, // -5.656854249
        {0x1.7333333333333p+2, 0x1.ffffffe38498fp-1, 0x1.c7b670b473a9bp-29},  // 5.8
        {-0x1.8666666666666p+2, 0x1.238f0c064f0a1p-31, 0x1.fffffffb71c3dp-1}, // -6.1
        {-0x1.4p+3, 0x1.26c75e84fb10ep-77, 0x1p+0},                           // -10
        {-0x1.28p+5, 0x1.eaccc6bfeb0afp-995, 0x1p+0},                         // -37
        {-0x1.3p+5, 0x0.00000037b23b8p-1022, 0x1p+0},                         // -38, subnormal
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("x = " + std::to_string(c.x));
        const tails t = tails_at(c.x);
        EXPECT_EQ(t.lower, c.lower);
        EXPECT_EQ(t.upper, c.upper);
    }
}

TEST(NormalCdf, ContinuousAcrossTheRangeBoundaries) {
    // On each side of a boundary the value comes from a different formula. Across the boundary b
    // and the next double outwards, the computed step must match the exact step: at 5.657 the
    // small tail itself changes by about 5e-15 relative per ulp of x, so the two values need not
    // agree to 1e-15, but each formula lands within about 2e-16 of the exact value and the
    // difference of the steps stays below 1e-15 of the value.
    for (const double boundary : {0.66291, 5.656854248}) {
        for (const double b : {boundary, -boundary}) {
            SCOPED_TRACE("b = " + std::to_string(b));
            const double outside = std::nextafter(b, 2 * b);
            const tails in = tails_at(b);
            const tails out = tails_at(outside);
            const long double exact_step_lower = exact_lower(outside) - exact_lower(b);
            const long double exact_step_upper = exact_upper(outside) - exact_upper(b);
            EXPECT_LE(std::fabs((out.lower - in.lower) - exact_step_lower), 1e-15 * in.lower);
            EXPECT_LE(std::fabs((out.upper - in.upper) - exact_step_upper), 1e-15 * in.upper);
            // The tails move the right way: lower never falls as x grows, upper never rises.
            if (b > 0) {
                EXPECT_GE(out.lower, in.lower);
                EXPECT_LE(out.upper, in.upper);
            } else {
                EXPECT_LE(out.lower, in.lower);
                EXPECT_GE(out.upper, in.upper);
            }
        }
    }
}

} // namespace
} // namespace mutfreq::test
