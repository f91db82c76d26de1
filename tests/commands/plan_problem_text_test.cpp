/*
 * Checks the sentences plan_problem_text makes out of plan_problem values. A single table pairs
 * problems with the exact sentence expected, and one loop converts and compares them. Nothing is
 * simulated and no program is started, so a failure here points at the wording or at the order of
 * the fields in plan_problem.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/plan_command.hpp"

namespace mutfreq::test {
namespace {

// The design calculator's problems put into words with the command line's option names: a table of
// every value and fault it reports, including those the parser stops before the calculator sees
// them (a third progenitor rate, a negative replicate count).
TEST(PlanProblemText, NamesTheOptionAndTheValue) {
    using enum plan::plan_value;
    using enum plan::plan_fault;
    struct worded {
        plan::plan_problem problem;
        const char *text;
    };
    // After the value and the fault come the run, counted from 1 (0 when no single run is meant),
    // the offending number, and the lower and upper bounds. So {wells, out_of_range, 3, 10001, 1,
    // 10000} reads as run 3 with 10001 wells where 1..10000 is allowed. The classic_replicates row
    // has an upper bound of 0, below its lower bound of 1, and its sentence names just the lower
    // one.
    const std::vector<worded> cases = {
        {{runs, missing}, "the design has no run"},
        {{runs, unpaired}, "every run needs a ge and a number of wells"},
        {{runs, too_many, 0, 51, 1, 50}, "the design has 51 runs; at most 50 are allowed"},
        {{ge, not_positive, 2, -0.25}, "run 2: ge -0.25 is not a positive number"},
        {{ge, not_positive, 1, NAN}, "run 1: ge nan is not a positive number"},
        {{wells, out_of_range, 3, 10001, 1, 10000}, "run 3: wells 10001 is not in 1..10000"},
        {{progenitor_rate, wrong_count, 0, 3, 1, 2},
         "--progenitor-rate takes one value (a homozygous subject) or two"},
        {{progenitor_rate, not_positive, 0, INFINITY},
         "--progenitor-rate inf is not a positive number"},
        {{fraction, out_of_range, 0, 1.5, 0, 1}, "--fraction 1.5 is not in [0, 1)"},
        {{mutants, out_of_range, 0, 49, 1, 48}, "--mutants 49 is not in 1..48"},
        {{simulations, out_of_range, 0, 0, 1, 10000000}, "--simulations must lie in 1..10000000"},
        {{level, out_of_range, 0, 0.3, 0.5, 0.9999}, "--level must lie in [0.5, 0.9999]"},
        {{alpha, out_of_range, 0, 1, 0, 1}, "--alpha must lie strictly between 0 and 1"},
        {{compare_to, out_of_range, 0, -1, 0, 1}, "--compare-to must lie in [0, 1)"},
        {{compare_to, missing}, "--power needs --compare-to, the fraction to tell apart"},
        {{compare_to, same_as_fraction, 0, 0.01},
         "--power needs --compare-to different from --fraction: at equal fractions the test "
         "rejects at the rate alpha whatever the wells"},
        {{classic_replicates, out_of_range, 0, -3, 1, 0},
         "the classic bootstrap needs at least 1 replicate"},
        {{target_width, not_positive, 0, -1}, "--target-width must be a positive number"},
        {{power, out_of_range, 0, 1.5, 0, 1}, "--power must lie strictly between 0 and 1"},
    };
    // The whole sentence is compared, so a change of wording has to be made in the table too.
    for (const worded &c : cases) {
        EXPECT_EQ(plan_problem_text(c.problem), c.text);
    }
}

} // namespace
} // namespace mutfreq::test
