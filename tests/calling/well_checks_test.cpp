// The per-well checks: the exact interval of the blank wells, the hypergeometric tail, and the
// co-occurrence test flagging an excess of double-positive wells but not an independent plate.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "calling/well_checks.hpp"

namespace mutfreq::inference {
namespace {

TEST(WellChecks, ClopperPearsonAgainstReferenceValues) {
    struct row {
        int k, n;
        double lower, upper; // the binomial tail equations solved by bisection
    };
    const row rows[] = {
        {0, 10, 0.0, 0.30849710},  // 1 - 0.025^(1/10)
        {10, 10, 0.69150290, 1.0}, // 0.025^(1/10)
        {3, 10, 0.0667395112, 0.6524528501},
        {1, 16, 0.0015811117, 0.3023207384},
    };
    for (const row &r : rows) {
        const std::array<double, 2> ends = clopper_pearson(r.k, r.n, 0.95);
        EXPECT_NEAR(ends[0], r.lower, 1e-7) << r.k << "/" << r.n;
        EXPECT_NEAR(ends[1], r.upper, 1e-7) << r.k << "/" << r.n;
        EXPECT_LT(ends[0], ends[1]);
    }
}

TEST(WellChecks, HypergeometricUpperTail) {
    // 10 wells, 4 with the first progenitor, 5 with the second: P(both >= 3) =
    // [C(4,3) C(6,2) + C(4,4) C(6,1)] / C(10,5) = (60 + 6) / 252.
    EXPECT_NEAR(hypergeometric_upper_tail(3, 4, 5, 10), 66.0 / 252.0, 1e-14);
    EXPECT_DOUBLE_EQ(hypergeometric_upper_tail(0, 4, 5, 10), 1.0);
    EXPECT_NEAR(hypergeometric_upper_tail(5, 4, 5, 10), 0.0, 1e-300);
}

// A run of `n` wells: each progenitor present with chance p, and with chance `clump` a well gets
// both together regardless.
std::vector<check_well> plate(std::mt19937 &random, int n, double p, double clump) {
    std::vector<check_well> wells;
    std::bernoulli_distribution first(p), second(p), clumped(clump);
    for (int w = 0; w < n; ++w) {
        check_well well{0, false, {}};
        const bool together = clumped(random);
        if (first(random) || together) {
            well.alleles.push_back(94);
        }
        if (second(random) || together) {
            well.alleles.push_back(98);
        }
        wells.push_back(well);
    }
    for (int b = 0; b < 4; ++b) {
        wells.push_back(check_well{
            SIZE_MAX, true, b == 0 ? std::vector<std::int32_t>{94} : std::vector<std::int32_t>{}});
    }
    return wells;
}

TEST(WellChecks, ExcessOfDoublePositiveWellsIsFlagged) {
    std::mt19937 random(7);
    const well_check_results clumped = check_wells(plate(random, 96, 0.4, 0.3), 1, {94, 98}, 0.95);
    EXPECT_GT(clumped.pairs[0].observed, clumped.pairs[0].expected);
    EXPECT_LT(clumped.pairs[0].p, 0.001);
    EXPECT_EQ(clumped.blanks.blank_wells, 4);
    EXPECT_EQ(clumped.blanks.with_allele, 1);
    EXPECT_DOUBLE_EQ(*clumped.blanks.rate, 0.25);

    // Independent plates: flagged at no more than the nominal rate (the study program measures
    // it closely; here 200 plates, so 5 % gives about 10 and 25 is far out).
    int flagged = 0;
    for (int i = 0; i < 200; ++i) {
        const well_check_results independent =
            check_wells(plate(random, 96, 0.4, 0.0), 1, {94, 98}, 0.95);
        flagged += independent.pairs[0].p < CHECK_ALPHA ? 1 : 0;
        EXPECT_TRUE(std::isfinite(independent.pairs[0].expected));
    }
    EXPECT_LT(flagged, 25);

    // One progenitor size: nothing to test.
    EXPECT_FALSE(check_wells(plate(random, 20, 0.4, 0.0), 1, {94, 94}, 0.95).pair_testable);
}

TEST(WellChecks, CrowdedWellsAndMutantsAmongOthers) {
    // 40 wells: mostly the first progenitor alone; a mutant with both progenitors in 3 wells and
    // with a second mutant too in a fourth (over the limit), where independence expects under one.
    std::vector<check_well> wells(40, check_well{0, false, {94}});
    for (int w = 0; w < 3; ++w) {
        wells[w].alleles = {90, 94, 98};
    }
    wells[3].alleles = {86, 90, 94, 98};
    wells[4].alleles = {98};
    wells[5].alleles = {98};
    const well_check_results r = check_wells(wells, 1, {94, 98}, 0.95);
    EXPECT_EQ(r.crowded_wells, (std::vector<std::size_t>{3}));
    EXPECT_EQ(r.crowded_mutants[0].observed, 4);
    EXPECT_LT(r.crowded_mutants[0].expected, 1.0);
    EXPECT_LT(r.crowded_mutants[0].p, 0.01);
    EXPECT_FALSE(r.blanks.rate.has_value());
}

} // namespace
} // namespace mutfreq::inference
