#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "classic/engine/analysis_state.hpp"
#include "classic/estimate/well_likelihood.hpp"

namespace mutfreq::test {
namespace {

// The allele's counts and the trial rate, with room for TABLE_DIM runs like a row of a real table.
struct well_counts {
    std::vector<double> ge;
    std::vector<double> seen;
    std::vector<double> unseen;
};

struct derivatives {
    long double score;
    long double curvature;
};

// dL/dx and d2L/dx2 of L(x) = sum_k [seen_k ln(1 - exp(-x ge_k)) - unseen_k x ge_k], in long double
// with expm1 for the seen probability, so that it is accurate also for tiny x ge_k.
derivatives closed_form(const well_counts &c, long double x) {
    derivatives d{0, 0};
    for (std::size_t k = 0; k < c.ge.size(); ++k) {
        const long double g = c.ge[k];
        const long double p = -std::expm1(-x * g);
        const long double e = std::exp(-x * g);
        d.score += g * (c.seen[k] * e / p - c.unseen[k]);
        d.curvature -= g * g * c.seen[k] * e / (p * p);
    }
    return d;
}

// The floor every rate solve sets.
constexpr double FLOOR = 1e-100;

derivatives evaluate(const well_counts &c, double x) {
    double score = 0;
    double curvature = 0;
    well_likelihood(c.ge, c.seen, c.unseen, FLOOR, REQ_SCORE | REQ_CURVATURE, &score, &curvature,
                    x);
    return {score, curvature};
}

struct closed_form_case {
    const char *label;
    well_counts counts;
    double x;
    double rel_tol;
};

TEST(WellLikelihood, ScoreAndCurvatureMatchTheClosedForms) {
    const closed_form_case cases[] = {
        {"example counts, moderate rate",
         {{1.5, 1.5, 1.5}, {66, 60, 63}, {54, 60, 25}},
         0.5,
         1e-13},
        {"unequal ge", {{0.5, 2, 8}, {1, 10, 40}, {49, 40, 10}}, 0.05, 1e-13},
        // m at most 4e-7: 1 - exp(-m) would lose about 1e-10 relative; the series does not.
        {"series branch", {{1, 2, 4}, {3, 5, 7}, {7, 5, 3}}, 1e-7, 1e-12},
        // exp(-m) underflows in runs 1 and 2, which then add only -unseen * ge to the score.
        {"underflow in two runs", {{1, 100, 1000}, {5, 9, 9}, {5, 1, 2}}, 10, 1e-13},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const derivatives got = evaluate(c.counts, c.x);
        const derivatives want = closed_form(c.counts, c.x);
        EXPECT_NEAR(got.score, want.score, c.rel_tol * std::fabs(want.score));
        EXPECT_NEAR(got.curvature, want.curvature, c.rel_tol * std::fabs(want.curvature));
        EXPECT_LT(got.curvature, 0);
    }
}

TEST(WellLikelihood, AtRateZeroTheFlooredProbabilityKeepsBothFinite) {
    // Every P+ is 0 before the floor of 1e-100, so r = 1e100 in every run.
    const well_counts seen{{0.5, 1, 2}, {3, 0, 5}, {7, 10, 5}};
    const derivatives got = evaluate(seen, 0);
    const long double ratio = 1e100L;
    const long double score = 0.5L * (3 * ratio - 7) + 1 * (0 - 10) + 2 * (5 * ratio - 5);
    const long double curvature = -(0.25L * 3 + 4 * 5) * ratio * ratio;
    EXPECT_NEAR(got.score, score, 1e-14 * score);
    EXPECT_NEAR(got.curvature, curvature, -1e-14 * curvature);

    // Never seen: the score is -sum ge * unseen whatever the rate, and the curvature is a zero.
    const well_counts never{{0.5, 1, 2}, {0, 0, 0}, {7, 10, 5}};
    for (const double x : {0.0, 1e-3, 2.0}) {
        SCOPED_TRACE(x);
        const derivatives flat = evaluate(never, x);
        EXPECT_EQ(flat.score, -(0.5 * 7 + 10 + 2 * 5));
        EXPECT_EQ(flat.curvature, 0.0);
    }
}

TEST(WellLikelihood, SeriesServesOnlyBelowAbsoluteMOfOneInOneHundredThousand) {
    // One run, one seen well, ge 1: the score is r = exp(-m) / P+ itself, m = x.
    const well_counts one{{1}, {1}, {0}};
    const auto by_exponential = [](double m) { return std::exp(-m) / (1 - std::exp(-m)); };
    const auto by_series = [](double m) { return std::exp(-m) / (m - 0.5 * m * m); };

    const double at_bound = 1e-5;
    ASSERT_NE(by_exponential(at_bound), by_series(at_bound));
    EXPECT_EQ(evaluate(one, at_bound).score, by_exponential(at_bound));

    const double below = std::nextafter(at_bound, 0.0);
    ASSERT_NE(by_exponential(below), by_series(below));
    EXPECT_EQ(evaluate(one, below).score, by_series(below));
}

TEST(WellLikelihood, FillsOnlyTheRequestedOutputs) {
    const well_counts c{{1.5, 1.5}, {10, 20}, {30, 5}};
    const double x = 0.4;
    double score = 0;
    double curvature = 0;
    well_likelihood(c.ge, c.seen, c.unseen, FLOOR, REQ_SCORE | REQ_CURVATURE, &score, &curvature,
                    x);

    // A request of 2 with no curvature location, and one of 4 with no score location.
    double score_only = 0;
    well_likelihood(c.ge, c.seen, c.unseen, FLOOR, REQ_SCORE, &score_only, nullptr, x);
    EXPECT_EQ(score_only, score);
    double curvature_only = 0;
    well_likelihood(c.ge, c.seen, c.unseen, FLOOR, REQ_CURVATURE, nullptr, &curvature_only, x);
    EXPECT_EQ(curvature_only, curvature);

    struct request_case {
        int request;
        bool score_written;
        bool curvature_written;
    };
    const request_case requests[] = {
        {0, false, false},
        {REQ_SCORE, true, false},
        {REQ_CURVATURE, false, true},
        {REQ_SCORE | REQ_CURVATURE, true, true},
    };
    const double untouched = -12345.5;
    for (const auto &r : requests) {
        SCOPED_TRACE(r.request);
        double s = untouched;
        double k = untouched;
        well_likelihood(c.ge, c.seen, c.unseen, FLOOR, r.request, &s, &k, x);
        EXPECT_EQ(s, r.score_written ? score : untouched);
        EXPECT_EQ(k, r.curvature_written ? curvature : untouched);
    }
}

TEST(WellLikelihood, ReadsOnlyOneEntryPerRunOfEachRow) {
    const well_counts exact{{1.5, 0.5, 3}, {4, 9, 1}, {6, 1, 9}};
    const derivatives want = evaluate(exact, 0.3);

    // Rows of a full table, with not-a-number in every entry past the runs that ge gives.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> ge(TABLE_DIM, nan);
    std::array<double, TABLE_DIM> seen;
    std::array<double, TABLE_DIM> unseen;
    seen.fill(nan);
    unseen.fill(nan);
    for (std::size_t k = 0; k < exact.ge.size(); ++k) {
        ge[k] = exact.ge[k];
        seen[k] = exact.seen[k];
        unseen[k] = exact.unseen[k];
    }
    double score = 0;
    double curvature = 0;
    well_likelihood(std::span<const double>(ge).first(3), seen, unseen, FLOOR,
                    REQ_SCORE | REQ_CURVATURE, &score, &curvature, 0.3);
    EXPECT_EQ(score, static_cast<double>(want.score));
    EXPECT_EQ(curvature, static_cast<double>(want.curvature));
}

// The score and curvature as the model writes them, every run through exp, in the same order of
// operations: what well_likelihood, which leaves out the exp calls whose result is known (0 and 1)
// and works on several runs at a time, must reproduce bit for bit, not-a-number included.
derivatives plain_formula(const well_counts &c, double x, double floor) {
    const std::size_t runs = c.ge.size();
    std::vector<double> p_seen(runs);
    std::vector<double> ratio(runs);
    for (std::size_t k = 0; k < runs; ++k) {
        const double m = x * c.ge[k];
        const double e = std::exp(-m);
        double p = std::fabs(m) < 1e-5 ? m - 0.5 * m * m : 1 - e;
        if (floor > p) {
            p = floor;
        }
        p_seen[k] = p;
        ratio[k] = e / p;
    }
    double score = 0;
    double sum = 0;
    for (std::size_t k = 0; k < runs; ++k) {
        score += (ratio[k] * c.seen[k] - c.unseen[k]) * c.ge[k];
    }
    for (std::size_t k = 0; k < runs; ++k) {
        sum += ((std::pow(c.ge[k], 2.0) * c.seen[k]) * ratio[k]) / p_seen[k];
    }
    return {score, -sum};
}

TEST(WellLikelihood, CallsLeftOutGiveTheBitsOfTheWholeFormula) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Runs without a seen well (+0 and -0), with and without unseen wells, among seen runs.
    const well_counts counts[] = {
        {{0.5, 1, 2, 4}, {0, 3, -0.0, 0}, {7, 2, 0, -0.0}},
        {{0.05, 5}, {0, 0}, {96, 96}},
        {{inf, 1}, {0, 1}, {5, 5}},
        // Seen in every run; one run alone, where a subnormal exp(-m) shows in the score.
        {{1, 3}, {2, 1}, {1, 4}},
        {{3}, {1}, {0}},
    };
    // Rates where exp(-m) is 1 (m below 2^-54), at and just above that, the series, moderate,
    // subnormal (m 720), underflowing, infinite, negative (exp overflows) and not a number.
    const double rates[] = {0,   1e-300, 0x1p-60, 0x1p-54, 0x1p-53, 1e-7, 0.3, 50,
                            240, 1e6,    inf,     -0.5,    -1e4,    -inf, nan};
    // The floor in use, none, a subnormal one (1/P+ overflows), and one above 1.
    const double floors[] = {1e-100, 0, 0x1p-1030, 2};
    for (const auto &c : counts) {
        for (const double x : rates) {
            for (const double floor : floors) {
                double score = 0;
                double curvature = 0;
                well_likelihood(c.ge, c.seen, c.unseen, floor, REQ_SCORE | REQ_CURVATURE, &score,
                                &curvature, x);
                const derivatives want = plain_formula(c, x, floor);
                const auto want_score = static_cast<double>(want.score);
                const auto want_curvature = static_cast<double>(want.curvature);
                SCOPED_TRACE(testing::Message()
                             << "x " << x << ", floor " << floor << ", runs " << c.ge.size()
                             << ": score " << score << " vs " << want_score << ", curvature "
                             << curvature << " vs " << want_curvature);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(score),
                          std::bit_cast<std::uint64_t>(want_score));
                EXPECT_EQ(std::bit_cast<std::uint64_t>(curvature),
                          std::bit_cast<std::uint64_t>(want_curvature));
            }
        }
    }
}

} // namespace
} // namespace mutfreq::test
