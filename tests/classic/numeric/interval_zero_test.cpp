#include "classic/numeric/interval_zero.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "classic/numeric/solver_checks.hpp"
#include "support/raised.hpp"

namespace mutfreq::test {
namespace {

constexpr std::size_t EVALUATION_CAP = 10000;

struct solve_record {
    solver_status status = solver_status::start;
    double x = 0.0;
    std::vector<double> evaluated; // abscissae in the order the zero finder asked for them
};

// Drives one solve of f on [lower, upper] through the reverse-communication loop, in the state
// `zf`. A solve still asking for values after EVALUATION_CAP evaluations is returned with status
// evaluate.
solve_record solve_on(zero_finder_state &zf, const std::function<double(double)> &f, double lower,
                      double upper) {
    solve_record r;
    rc_interval_zf(zf, r.status, r.x, 0.0, lower, upper);
    while (r.status == EVALUATE && r.evaluated.size() < EVALUATION_CAP) {
        r.evaluated.push_back(r.x);
        rc_interval_zf(zf, r.status, r.x, f(r.x));
    }
    return r;
}

// The same in a state of its own.
solve_record solve_on(const std::function<double(double)> &f, double lower, double upper) {
    zero_finder_state zf{};
    return solve_on(zf, f, lower, upper);
}

struct sequence_case {
    const char *name;
    std::function<double(double)> f;
    double lower, upper;
    std::vector<double> evaluated;
    solver_status status;
    double x;
};

TEST(IntervalZero, EvaluationSequencesAndResults) {
    const double narrow_hi = 3 + 1e-7;
    // clang-format off
    const sequence_case cases[] = {
        // The secant step from the two ends lands exactly on the zero.
        {"x-3 on [0,10]", [](double x) { return x - 3; }, 0, 10, {0, 10, 3}, SOLVED, 3},
        {"x-3 on [4,10], no sign change", [](double x) { return x - 3; }, 4, 10, {4, 10}, NO_ZERO, 10},
        // A bracket end where f is exactly 0 is returned at once, before the sign test ((x-3)^2
        // touches 0 without changing sign) and before any iteration could step away from it.
        {"zero at the lower end", [](double x) { return x - 3; }, 3, 10, {3, 10}, SOLVED, 3},
        {"zero at the upper end", [](double x) { return x - 3; }, 0, 3, {0, 3}, SOLVED, 3},
        {"double zero at the lower end", [](double x) { return (x - 3) * (x - 3); }, 3, 5,
         {3, 5}, SOLVED, 3},
        {"double zero at the upper end", [](double x) { return (x - 3) * (x - 3); }, 1, 3,
         {1, 3}, SOLVED, 3},
        {"zero at both ends: the lower one", [](double) { return 0.0; }, 1, 2, {1, 2}, SOLVED, 1},
        {"narrower than the tolerance, zero at the lower end", [](double x) { return x - 3; },
         3, narrow_hi, {3, narrow_hi}, SOLVED, 3},
        // No evaluation inside: the midpoint is the answer.
        {"narrower than the tolerance", [](double x) { return x - 3.00000001; },
         3, narrow_hi, {3, narrow_hi}, SOLVED, (3 + narrow_hi) * 0.5},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const solve_record r = solve_on(c.f, c.lower, c.upper);
        EXPECT_EQ(r.evaluated, c.evaluated);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.x, c.x);
    }
}

TEST(IntervalZero, SquareRootOfTwo) {
    const solve_record r = solve_on([](double x) { return x * x - 2; }, 0, 2);
    ASSERT_EQ(r.status, SOLVED);
    ASSERT_GE(r.evaluated.size(), 4U);
    // The ends, then the secant point 1. The bracket is then [1, 2] with the displaced end 0, and
    // the quadratic through (0, -2), (1, -1), (2, 2) is x^2 - 2 itself: two Newton steps on it
    // from the end 2 give 3/2 and then 17/12.
    EXPECT_EQ(r.evaluated[0], 0.0);
    EXPECT_EQ(r.evaluated[1], 2.0);
    EXPECT_EQ(r.evaluated[2], 1.0);
    EXPECT_EQ(r.evaluated[3], 17.0 / 12.0);
    // The solve ends with sqrt(2) inside a bracket no wider than the tolerance at one of its ends
    // and returns the midpoint, so the error is at most half that tolerance (the factor allows for
    // the end lying up to one tolerance away from sqrt(2)): about 3.4e-7.
    const double root = std::sqrt(2.0);
    EXPECT_LE(std::fabs(r.x - root), tolerance_at(root) / 2 * (1 + 1e-6));
    EXPECT_LE(r.evaluated.size(), 10U);
}

struct safeguard_case {
    const char *name;
    double lower, upper, f_lower, f_upper;
    double trial; // the point the zero finder asks for after the two ends
};

TEST(IntervalZero, SafeguardKeepsTheTrialPointInside) {
    // The secant step from ends with very different |f| lands within a hair of the end with the
    // smaller |f|; the safeguard moves it to 0.7 tol inside that end, tol taken at that end.
    const double narrow = 1 + 1.2 * tolerance_at(1);
    const safeguard_case cases[] = {
        {"near the lower end", 1, 1000, -1e-20, 1, 1 + 0.7 * tolerance_at(1)},
        {"near the upper end", 1, 1000, -1, 1e-20, 1000 - 0.7 * tolerance_at(1000)},
        // At 0 only the absolute term is left: 0.7 * 2e-100.
        {"near a lower end at 0", 0, 1, -1e-200, 1, 0.7 * tolerance_at(0)},
        // Wider than tol, so no finish, but at most 1.4 tol: the midpoint.
        {"in a bracket at most 1.4 tol wide", 1, narrow, -1e-20, 1, (1 + narrow) * 0.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const solve_record r = solve_on(
            [&c](double x) { return x == c.lower ? c.f_lower : c.f_upper; }, c.lower, c.upper);
        ASSERT_GE(r.evaluated.size(), 3U);
        EXPECT_EQ(r.evaluated[2], c.trial);
    }
}

struct reproducible_case {
    const char *name;
    std::function<double(double)> f; // only correctly rounded operations, so the values are exact
    double lower, upper;
    std::vector<double> evaluated;
    double x;
};

TEST(IntervalZero, IterationIsReproducibleBitForBit) {
    // Whole solves pinned to the last bit, so that a change to any constant, comparison or order
    // of operations of the iteration shows. Between them they take the secant step, Newton steps
    // on the quadratic with distinct and with repeated values, inverse cubic steps accepted and
    // rejected, the double-length secant step and its fallback to the midpoint, bisections, and
    // all three moves of the safeguard.
    // clang-format off
    const reproducible_case cases[] = {
        {"1/x - 3 on [0.1, 10]", [](double x) { return 1 / x - 3; }, 0.1, 10,
         {0x1.999999999999ap-4, 0x1.4p+3, 0x1.c666666666666p+2, 0x1.e51aac7f2127cp+1,
          0x1.252501025d46ep+1, 0x1.31f1cdcf2a13bp+0, 0x1.9dbddc950ce0bp-1, 0x1.250ff62a1279ap-1,
          0x1.b73ff821a8615p-2, 0x1.9b58045eac22p-2, 0x1.5f6a6149c0e8cp-2, 0x1.595dc083e6c38p-2,
          0x1.bfc426ea4d29ep-3, 0x1.554dfcf369b6ep-2, 0x1.55555aaf41ee3p-2, 0x1.55554ffba3b22p-2,
          0x1.5555555572d02p-2},
         0x1.555552a88b412p-2},
        {"x^3 - 2x - 5 on [2, 3]", [](double x) { return x * x * x - 2 * x - 5; }, 2, 3,
         {0x1p+1, 0x1.8p+1, 0x1.0787878787878p+1, 0x1.0fa2bb4ceb074p+1, 0x1.0c1b59040dcbfp+1,
          0x1.0c19224758116p+1, 0x1.0c1a435082043p+1, 0x1.0c1a3d7322247p+1},
         0x1.0c1a4061d2145p+1},
        // Repeated values: no inverse cubic step, only Newton steps on the quadratic.
        {"a step from -1 to 1 at 1/3 on [0, 1]", [](double x) { return x < 1 / 3.0 ? -1.0 : 1.0; },
         0, 1,
         {0x0p+0, 0x1p+0, 0x1p-1, 0x1.8618618618618p-3,
          0x1.8e9b4a2f3e9afp-2, 0x1.28d3bd792565ep-2, 0x1.67d55db91c9f2p-2, 0x1.3f5e4d255c486p-2,
          0x1.5399d56f3c73cp-2, 0x1.602035fe7e14bp-2, 0x1.5814f3d3745dp-2, 0x1.55d764a158686p-2,
          0x1.54745520cd327p-2, 0x1.55585db524796p-2, 0x1.54e6596af8d5ep-2, 0x1.552cee5bef475p-2,
          0x1.5546a528732c8p-2, 0x1.554f816ecbd2fp-2, 0x1.5554fd9a58093p-2, 0x1.5556fd2a03645p-2,
          0x1.5555fd622db6cp-2, 0x1.55555f0b0af6p-2, 0x1.5555255b74e8ap-2, 0x1.555542333fef5p-2,
          0x1.5555540e2b55p-2, 0x1.5555598c9b258p-2},
         0x1.555556cd633d4p-2},
        {"(x-1)^3 + 0.001 (x-1) on [0, 5]",
         [](double x) { return (x - 1) * (x - 1) * (x - 1) + 1e-3 * (x - 1); }, 0, 5,
         {0x0p+0, 0x1.4p+2, 0x1.3b5e24453b9a9p-4, 0x1.efe3f9887b97cp-1, 0x1.eff22d0205b5fp-1,
          0x1.eff333d9b909bp-1, 0x1.7dfe667b37213p+1, 0x1.f80236a7fe19ep-1, 0x1.fbab169a7770cp-1,
          0x1.fbabb1bc3c98bp-1, 0x1.fce952ea46476p+0, 0x1.ff7d6691eaa03p-1, 0x1.fff6579268b62p-1,
          0x1.fff662c565d47p-1, 0x1.7e7242267c98dp+0, 0x1.fffffff8be724p-1, 0x1.00000595f8d3p+0},
         0x1.000002c92c061p+0},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const solve_record r = solve_on(c.f, c.lower, c.upper);
        EXPECT_EQ(r.evaluated, c.evaluated);
        EXPECT_EQ(r.status, SOLVED);
        EXPECT_EQ(r.x, c.x);
    }
}

TEST(IntervalZero, StartAbandonsTheSolveInProgress) {
    // Solves the same problem in the same state after interrupting a different one at every point
    // of its course; the restarted solve must repeat the uninterrupted one bit for bit.
    const auto f = [](double x) { return x * x * x - 2 * x - 5; };
    const auto interrupted = [](double x) { return std::exp(x) - std::exp(3.0); };
    const solve_record reference = solve_on(f, 2, 3);
    ASSERT_EQ(reference.status, SOLVED);
    const std::size_t interrupted_length = solve_on(interrupted, 0, 30).evaluated.size();
    ASSERT_GT(interrupted_length, 10U);
    for (std::size_t k = 0; k < interrupted_length; ++k) {
        SCOPED_TRACE("interrupted after " + std::to_string(k) + " evaluations");
        zero_finder_state zf{};
        solver_status status = solver_status::start;
        double x = 0.0;
        rc_interval_zf(zf, status, x, 0.0, 0, 30);
        for (std::size_t i = 0; i < k; ++i) {
            rc_interval_zf(zf, status, x, interrupted(x));
        }
        ASSERT_EQ(status, EVALUATE);
        const solve_record r = solve_on(zf, f, 2, 3);
        EXPECT_EQ(r.evaluated, reference.evaluated);
        EXPECT_EQ(r.status, reference.status);
        EXPECT_EQ(r.x, reference.x);
    }
}

struct non_finite_case {
    const char *name;
    std::function<double(double)> f;
    double lower, upper;
    std::optional<solver_status> status; // empty: only that the solve ends
    std::size_t evaluations;             // 0: not checked
};

TEST(IntervalZero, NonFiniteValuesEndEverySolve) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // clang-format off
    const non_finite_case cases[] = {
        {"NaN everywhere", [](double) { return nan; }, 0, 1, NO_ZERO, 1},
        {"NaN at the upper end", [](double x) { return x == 10 ? nan : x - 3; }, 0, 10, NO_ZERO, 2},
        {"NaN at the upper end, zero at the lower end",
         [](double x) { return x == 10 ? nan : x - 3; }, 3, 10, NO_ZERO, 2},
        {"NaN at the secant point", [](double x) { return x == 3 ? nan : x - 3; }, 0, 10, NO_ZERO, 3},
        // -inf and +inf at the ends make the secant point NaN.
        {"step from -inf to +inf", [](double x) { return x < 3 ? -inf : inf; }, 0, 10, NO_ZERO, 3},
        {"(x-3) 1e308, infinite at both ends", [](double x) { return (x - 3) * 1e308; }, 0, 10,
         NO_ZERO, 3},
        {"-inf at the lower end", [](double x) { return std::log(x / 3); }, 0, 10, NO_ZERO, 3},
        {"+inf at the upper end", [](double x) { return x < 10 ? x - 3 : inf; }, 0, 10, {}, 0},
        {"+inf everywhere", [](double) { return inf; }, 0, 10, NO_ZERO, 2},
        {"exp overflowing to +inf", [](double x) { return std::exp(x) - 1e300; }, 0, 1000, {}, 0},
        {"finite values whose difference overflows", [](double x) { return (x - 3) * 2.5e307; },
         0, 10, {}, 0},
        // Finite but steep: the tolerance taken at the end near 0 is too small to move a trial
        // point off the far end.
        {"finite values from -19 to 2.7e43", [](double x) { return std::exp(x) - std::exp(3.0); },
         0, 100, {}, 0},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const solve_record r = solve_on(c.f, c.lower, c.upper);
        ASSERT_NE(r.status, EVALUATE) << "no end after " << EVALUATION_CAP << " evaluations";
        if (c.status) {
            EXPECT_EQ(r.status, *c.status);
        }
        if (c.evaluations != 0) {
            EXPECT_EQ(r.evaluated.size(), c.evaluations);
        }
        if (r.status == NO_ZERO) {
            // The solve ends at the abscissa whose value stopped it.
            EXPECT_PRED2(same_double, r.x, r.evaluated.back());
        }
    }
}

TEST(IntervalZeroFatal, StatusOtherThanZeroOrOne) {
    const std::int32_t statuses[] = {2, -1, std::numeric_limits<std::int32_t>::min()};
    for (const std::int32_t bad : statuses) {
        zero_finder_state zf{};
        solver_status status = solver_status::start;
        double x = 0.0;
        rc_interval_zf(zf, status, x, 0.0, 0, 10);
        rc_interval_zf(zf, status, x, x - 3);
        status = static_cast<solver_status>(bad);
        const auto error = raised_by([&] { rc_interval_zf(zf, status, x, 7.0); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->classic_message, "status = " + std::to_string(bad) +
                                              "\nillegal input values of status in rc_interval_zf");
        EXPECT_EQ(error->exit_code, 1);
    }
}

TEST(IntervalZeroFatal, ValueDeliveredBeforeAnyStart) {
    zero_finder_state fresh{};
    solver_status status = EVALUATE;
    double x = 0.0;
    const auto error = raised_by([&] { rc_interval_zf(fresh, status, x, 0.0); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->classic_message, "interval_from = 0");
    EXPECT_EQ(error->exit_code, 1);
}

} // namespace
} // namespace mutfreq::test
