// Whole analyses under pinned clock readings, compared byte for byte with recorded outputs: the
// built-in example (mode '2') and the full-capacity record of bench/ (mode '4', 50 runs x 50
// alleles). Any change to the arithmetic, the order of the random draws or the number of solver
// steps shows up here, so a speed-up that passes these leaves every printed digit as it was.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.hpp"

namespace mutfreq::test {
namespace {

struct regression_case {
    long clock_reading;
    const char *expected_file;
};

void expect_recorded_outputs(const std::string &input,
                             std::initializer_list<regression_case> cases) {
    for (const regression_case &c : cases) {
        const std::string expected = read_test_file(c.expected_file);
        ASSERT_FALSE(expected.empty()) << "missing tests/data/" << c.expected_file;
        const outcome result = run_mutfreq(input, c.clock_reading);
        EXPECT_EQ(result.exit_code, 0) << c.expected_file;
        EXPECT_EQ(result.output, expected) << c.expected_file;
    }
}

TEST(Regression, BuiltInExample) {
    expect_recorded_outputs("2", {{0, "example_clock0.out"}, {12345, "example_clock12345.out"}});
}

TEST(Regression, FullCapacityBatchRecord) {
    // The record is kept without its mode character.
    const std::string record = read_test_file("../../bench/full_capacity.txt");
    ASSERT_FALSE(record.empty()) << "missing bench/full_capacity.txt";
    expect_recorded_outputs(
        "4" + record, {{0, "full_capacity_clock0.out"}, {12345, "full_capacity_clock12345.out"}});
}

} // namespace
} // namespace mutfreq::test
