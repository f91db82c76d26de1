#include "classic/numeric/step_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

struct search_parameters {
    double lo, hi, step_abs, step_rel;
};

// The values the rate estimation sets before every solve.
constexpr search_parameters RATE_SEARCH{0, 1e10, 1e-4, 1.0};

void set_parameters(step_search_state &ss, const search_parameters &p) {
    ss.bound_lo = p.lo;
    ss.bound_hi = p.hi;
    ss.step_abs = p.step_abs;
    ss.step_rel = p.step_rel;
}

constexpr std::size_t EVALUATION_CAP = 10000;

struct search_record {
    solver_status status = solver_status::start;
    double est = 0.0;
    std::vector<double> evaluated; // abscissae in the order the search asked for them
};

// Drives one search for a zero of f from `start` through the reverse-communication loop, in the
// state `ss`. A search still asking for values after `cap` evaluations is returned with status
// evaluate, in the middle of the search, where the caller may go on with it.
search_record run_search(step_search_state &ss, const std::function<double(double)> &f,
                         double start, const search_parameters &p = RATE_SEARCH,
                         std::size_t cap = EVALUATION_CAP) {
    set_parameters(ss, p);
    search_record r;
    r.est = start;
    rc_step_search(ss, r.status, r.est, 0.0);
    while (r.status == EVALUATE && r.evaluated.size() < cap) {
        r.evaluated.push_back(r.est);
        rc_step_search(ss, r.status, r.est, f(r.est));
    }
    return r;
}

// The same in a state of its own.
search_record run_search(const std::function<double(double)> &f, double start,
                         const search_parameters &p = RATE_SEARCH) {
    step_search_state ss{};
    return run_search(ss, f, start, p);
}

// The search for a zero of x - 3 from 1 in `ss`, stopped after `evaluations` values (it asks for
// more).
search_record search_x_minus_3(step_search_state &ss, std::size_t evaluations) {
    return run_search(
        ss, [](double x) { return x - 3; }, 1, RATE_SEARCH, evaluations);
}

// f(x) = slope (x - root), slope 1 or -1: exact at every point the searches below visit.
struct sequence_case {
    const char *name;
    double slope, root, start;
    search_parameters parameters;
    std::vector<double> evaluated;
    solver_status status;
    double est;
};

TEST(StepSearch, EvaluationSequencesAndResults) {
    // clang-format off
    const sequence_case cases[] = {
        // Both bounds, the start, trial points 1 + 1 and 1 + 3, then the zero finder on [2, 4].
        {"x-3 from 1", 1, 3, 1, RATE_SEARCH, {0, 1e10, 1, 2, 4, 2, 4, 3}, SOLVED, 3},
        {"3-x from 1", -1, 3, 1, RATE_SEARCH, {0, 1e10, 1, 2, 4, 2, 4, 3}, SOLVED, 3},
        // The first step down is 5 - 5 = 0, the lower bound, evaluated again by the zero finder.
        {"x-3 from 5", 1, 3, 5, RATE_SEARCH, {0, 1e10, 5, 0, 0, 5, 3}, SOLVED, 3},
        {"x-3 from 3, a zero at the start", 1, 3, 3, RATE_SEARCH, {0, 1e10, 3}, SOLVED, 3},
        // The four ways the bound values rule out a zero of a monotone f.
        {"x+3, increasing from above 0", 1, -3, 1, RATE_SEARCH, {0, 1e10}, NO_ZERO, 1e10},
        {"x-2e10, increasing to below 0", 1, 2e10, 1, RATE_SEARCH, {0, 1e10}, NO_ZERO, 1e10},
        {"-3-x, decreasing from below 0", -1, -3, 1, RATE_SEARCH, {0, 1e10}, NO_ZERO, 1e10},
        {"2e10-x, decreasing to above 0", -1, 2e10, 1, RATE_SEARCH, {0, 1e10}, NO_ZERO, 1e10},
        // A trial point where f is exactly 0 meets the sign condition and becomes an end of the
        // bracket; the zero finder returns that end after evaluating both.
        {"x from 1, a zero at the lower bound", 1, 0, 1, RATE_SEARCH, {0, 1e10, 1, 0, 0, 1}, SOLVED, 0},
        {"x-4 from 1, a zero at a trial point", 1, 4, 1, RATE_SEARCH,
         {0, 1e10, 1, 2, 4, 2, 4}, SOLVED, 4},
        // From 0 the first step is step_abs, and the step doubles before the point moves: 0 + s,
        // then 0 + 3s.
        {"x-2e-4 from 0", 1, 2e-4, 0, RATE_SEARCH,
         {0, 1e10, 0, 1e-4, 1e-4 + 2e-4, 1e-4, 1e-4 + 2e-4, 2e-4}, SOLVED, 2e-4},
        // With step_rel 1 the trial points from e are 2e, 4e, 8e, ...
        {"x-120 from 10", 1, 120, 10, RATE_SEARCH,
         {0, 1e10, 10, 20, 40, 80, 160, 80, 160, 120}, SOLVED, 120},
        // Trial points are capped at the upper bound: 8e9 + 8e9, and 6e9 + 6e9 on the first step.
        {"x-9e9 from 1e9", 1, 9e9, 1e9, RATE_SEARCH,
         {0, 1e10, 1e9, 2e9, 4e9, 8e9, 1e10, 8e9, 1e10, 9e9}, SOLVED, 9e9},
        {"x-9e9 from 6e9", 1, 9e9, 6e9, RATE_SEARCH,
         {0, 1e10, 6e9, 1e10, 6e9, 1e10, 9e9}, SOLVED, 9e9},
        // Stepping down more than once: 50 - 1, 50 - 3, 50 - 7, ..., -77, and 50 - 191 raised to
        // the lower bound -100.
        {"x+90 from 50 on [-100, 100], first step 1", 1, -90, 50, {-100, 100, 1, 0},
         {-100, 100, 50, 49, 47, 43, 35, 19, -13, -77, -100, -100, -77, -90}, SOLVED, -90},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const search_record r =
            run_search([&c](double x) { return c.slope * (x - c.root); }, c.start, c.parameters);
        EXPECT_EQ(r.evaluated, c.evaluated);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.est, c.est);
    }
}

TEST(StepSearch, BoundReachedWithoutSignChange) {
    // f is evaluated at both bounds first, so stepping out reaches a bound without the sign
    // condition only when f gives a different value there the second time.
    int calls_at_hi = 0;
    const auto sign_lost_at_hi = [&calls_at_hi](double x) {
        if (x < 1e10) {
            return -1.0;
        }
        return ++calls_at_hi == 1 ? 1.0 : -1.0;
    };
    const search_record up = run_search(sign_lost_at_hi, 1);
    EXPECT_EQ(up.status, NO_ZERO);
    EXPECT_EQ(up.est, 1e10);
    EXPECT_EQ(calls_at_hi, 2);

    int calls_at_lo = 0;
    const auto sign_lost_at_lo = [&calls_at_lo](double x) {
        if (x > 0) {
            return 1.0;
        }
        return ++calls_at_lo == 1 ? -1.0 : 1.0;
    };
    const search_record down = run_search(sign_lost_at_lo, 1);
    EXPECT_EQ(down.evaluated, (std::vector<double>{0, 1e10, 1, 0}));
    EXPECT_EQ(down.status, NO_ZERO);
    EXPECT_EQ(down.est, 0);
}

TEST(StepSearch, StartAbandonsTheSearchInProgress) {
    // Runs the same search in the same state after interrupting another one at every point of its
    // course, through the bounds, the start, the outward steps and the zero finder; the restarted
    // search must repeat the uninterrupted one bit for bit.
    const auto f = [](double x) { return std::log1p(x / 3) - std::log(2.0); };
    const search_record reference = run_search(f, 1);
    ASSERT_EQ(reference.status, SOLVED);

    struct interrupted_search {
        const char *name;
        std::function<double(double)> f;
        double start;
    };
    const interrupted_search others[] = {
        {"stepping up", [](double x) { return x - 120; }, 10},
        {"stepping down", [](double x) { return std::log1p(x / 7) - std::log(2.0); }, 1e3},
    };
    for (const auto &other : others) {
        const std::size_t length = run_search(other.f, other.start).evaluated.size();
        ASSERT_GT(length, 8U);
        for (std::size_t k = 0; k < length; ++k) {
            SCOPED_TRACE(std::string(other.name) + ", interrupted after " + std::to_string(k) +
                         " evaluations");
            step_search_state ss{};
            ASSERT_EQ(run_search(ss, other.f, other.start, RATE_SEARCH, k).status, EVALUATE);
            const search_record r = run_search(ss, f, 1);
            EXPECT_EQ(r.evaluated, reference.evaluated);
            EXPECT_EQ(r.status, reference.status);
            EXPECT_EQ(r.est, reference.est);
        }
    }
}

struct non_finite_case {
    const char *name;
    std::function<double(double)> f;
    double start;
    std::optional<solver_status> status; // empty: only that the search ends
    std::optional<double> est;
};

TEST(StepSearch, NonFiniteValuesEndEverySearch) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // clang-format off
    const non_finite_case cases[] = {
        {"NaN everywhere", [](double) { return nan; }, 1, NO_ZERO, 1e10},
        {"NaN at the lower bound", [](double x) { return x == 0 ? nan : x - 3; }, 1, NO_ZERO, 1e10},
        // A NaN at the start steps down, to 0, where the zero finder asks for the start again.
        {"NaN at the start", [](double x) { return x == 1 ? nan : x - 3; }, 1, NO_ZERO, 1},
        {"NaN at a trial point", [](double x) { return x == 2 ? nan : x - 3; }, 1, NO_ZERO, 2},
        {"NaN in the zero finder", [](double x) { return x == 3 ? nan : x - 3; }, 1, NO_ZERO, 3},
        {"+inf everywhere", [](double) { return inf; }, 1, NO_ZERO, 1e10},
        {"step from -inf to +inf", [](double x) { return x < 3 ? -inf : inf; }, 1, NO_ZERO, {}},
        {"log, -inf at 0, from below the zero", [](double x) { return std::log(x / 3); }, 1, SOLVED, {}},
        {"log, -inf at 0, from above the zero", [](double x) { return std::log(x / 3); }, 5, {}, {}},
        {"exp overflowing to +inf", [](double x) { return std::exp(x / 1e-8) - std::exp(1.0); },
         1, {}, {}},
        {"finite values up to 2.7e43 in the zero finder",
         [](double x) { return std::exp(x) - std::exp(3.0); }, 100, {}, {}},
        {"finite values whose difference overflows", [](double x) { return (x - 3) * 2.5e307; },
         1, {}, {}},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const search_record r = run_search(c.f, c.start);
        ASSERT_NE(r.status, EVALUATE) << "no end after " << EVALUATION_CAP << " evaluations";
        if (c.status) {
            EXPECT_EQ(r.status, *c.status);
        }
        if (c.est) {
            EXPECT_EQ(r.est, *c.est);
        }
        if (r.status == NO_ZERO) {
            // Every ending without a zero leaves est at the abscissa evaluated last.
            EXPECT_PRED2(same_double, r.est, r.evaluated.back());
        }
    }
}

struct monotone_case {
    const char *name;
    double (*f)(double x, double root);
};

TEST(StepSearch, SmoothMonotoneFunctionsSolveWithinTolerance) {
    const monotone_case functions[] = {
        {"x - r", [](double x, double r) { return x - r; }},
        {"r - x", [](double x, double r) { return r - x; }},
        {"exp(-1) - exp(-x/r)",
         [](double x, double r) { return std::exp(-1.0) - std::exp(-x / r); }},
        {"exp(-x/r) - exp(-1)",
         [](double x, double r) { return std::exp(-x / r) - std::exp(-1.0); }},
        {"log(1 + x/r) - log 2",
         [](double x, double r) { return std::log1p(x / r) - std::log(2.0); }},
        {"log 2 - log(1 + x/r)",
         [](double x, double r) { return std::log(2.0) - std::log1p(x / r); }},
        {"(x/r)^3 - 1", [](double x, double r) { return std::pow(x / r, 3.0) - 1; }},
        {"sqrt(x) - sqrt(r)", [](double x, double r) { return std::sqrt(x) - std::sqrt(r); }},
        {"1/(1 + (x/r)^2) - 1/2",
         [](double x, double r) { return 1 / (1 + std::pow(x / r, 2.0)) - 0.5; }},
    };
    const double roots[] = {1e-8, 3.7e-6, 1e-3, 0.5, 1, 42, 6.02e4, 1e8};
    for (const auto &fn : functions) {
        for (const double root : roots) {
            const double starts[] = {0, 1, root / 2, 2 * root, std::min(1000 * root, 1e10)};
            for (const double start : starts) {
                SCOPED_TRACE(std::string(fn.name) + ", r = " + std::to_string(root) + ", start " +
                             std::to_string(start));
                const search_record r = run_search([&](double x) { return fn.f(x, root); }, start);
                ASSERT_EQ(r.status, SOLVED);
                // Asserted: |est - r| <= half the final tolerance tolerance_at(r) / 2, times
                // 1 + 1e-6. The search ends either where f is exactly 0 (a few ulps from r for
                // these functions) or with r inside a bracket [a, b] no wider than the tolerance
                // tol = 2 (2 |p| rel_eps + abs_tol) at one of its ends p, returning the midpoint;
                // then |est - r| <= tol / 2, and as |p| <= r + tol, tol <= tolerance_at(r) /
                // (1 - 4 rel_eps). The factor covers that 4.8e-7 and the rounding of the midpoint.
                EXPECT_LE(std::fabs(r.est - root), tolerance_at(root) / 2 * (1 + 1e-6));
            }
        }
    }
}

TEST(StepSearchFatal, StatusOtherThanZeroOrOne) {
    struct bad_status_case {
        std::int32_t status; // as a number: not one of the named statuses a call may pass
        std::size_t evaluations_before; // of the search for x - 3 from 1
    };
    // In the last two the zero finder is working; the search rejects the status itself.
    const bad_status_case cases[] = {
        {2, 0}, {-1, 3}, {std::numeric_limits<std::int32_t>::max(), 4}, {2, 6}, {-1, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status) + " after " +
                     std::to_string(c.evaluations_before) + " evaluations");
        step_search_state ss{};
        double est = search_x_minus_3(ss, c.evaluations_before).est;
        solver_status status = static_cast<solver_status>(c.status);
        const auto error = raised_by([&] { rc_step_search(ss, status, est, est - 3); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->classic_message,
                  "illegal input of status: " + std::to_string(c.status) + "\n");
        EXPECT_EQ(error->exit_code, 1);
    }
}

TEST(StepSearchFatal, ValueDeliveredBeforeAnyStart) {
    step_search_state fresh{};
    solver_status status = EVALUATE;
    double est = 0.0;
    const auto error = raised_by([&] { rc_step_search(fresh, status, est, 0.0); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->classic_message, "illegal input of status: 1\n");
    EXPECT_EQ(error->exit_code, 1);
}

TEST(StepSearchFatal, StartOutOfBounds) {
    struct out_of_bounds_case {
        double start;
        std::size_t evaluations_before; // of a search for x - 3 from 1 already in progress
        const char *output;
    };
    const out_of_bounds_case cases[] = {
        {-1, 0, "*est(-1.000000) is out of bound\n"},
        {-1e-300, 0, "*est(-0.000000) is out of bound\n"},
        {2e10, 0, "*est(20000000000.000000) is out of bound\n"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "*est(nan) is out of bound\n"},
        {-std::numeric_limits<double>::infinity(), 0, "*est(-inf) is out of bound\n"},
        {-1, 7, "*est(-1.000000) is out of bound\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        step_search_state ss{};
        search_x_minus_3(ss, c.evaluations_before);
        solver_status status = solver_status::start;
        double est = c.start;
        const auto error = raised_by([&] { rc_step_search(ss, status, est, 0.0); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->classic_message, c.output);
        EXPECT_EQ(error->exit_code, 1);
    }
}

} // namespace
} // namespace mutfreq::test
