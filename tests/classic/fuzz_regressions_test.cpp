// Inputs turned up by fuzzing standard input (fuzz/run.sh) or by probing the limits it aims at,
// kept under tests/data/fuzz and replayed through the built executable. Each must end on one of the
// program's own paths, in time: exit code 0 with its report or exit code 1 with its message. A
// sanitizer report (under the asan preset the executable is instrumented) ends the run without the
// expected ending, so it fails here too.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/run_program.hpp"
#include "support/time_limit.hpp"

namespace mutfreq::test {
namespace {

struct stored_input {
    const char *file;       // under tests/data/fuzz
    int exit_code;          // 0 (report) or 1 (a fatal message)
    const char *output_end; // the last characters printed
    const char *repeated;   // a message printed `repeats` times on the way, or nullptr
    std::size_t repeats;
};

std::size_t count_of(const std::string &text, const std::string &piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size())) {
        ++count;
    }
    return count;
}

// Each input's whole run must take less than this natively (a hang timeout under a sanitizer).
constexpr double SECONDS_PER_INPUT = time_limit(2.0);

void expect_own_ending_in_time(const stored_input &c) {
    SCOPED_TRACE(c.file);
    const std::string input = read_test_file(std::string("fuzz/") + c.file);
    ASSERT_FALSE(input.empty()) << "missing tests/data/fuzz/" << c.file;
    const auto start = std::chrono::steady_clock::now();
    const outcome result = run_mutfreq(input);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.exit_code, c.exit_code);
    const std::string end = c.output_end;
    ASSERT_GE(result.output.size(), end.size());
    EXPECT_EQ(result.output.substr(result.output.size() - end.size()), end);
    if (c.repeated != nullptr) {
        EXPECT_EQ(count_of(result.output, c.repeated), c.repeats);
    }
    EXPECT_LT(took.count(), SECONDS_PER_INPUT);
}

// The dialogue's ge re-ask loop reads any number of rejected values, so reading one real must cost
// time in proportion to the characters it takes, not to the rest of the input. Here 15000 rejected
// values ".0" written without separators (30 kB): a reader that collects every character that may
// occur in a number (the whole remaining ".0.0.0...") and pushes back all but what strtod used
// takes time growing with the square of the input, seconds natively and far longer under the
// sanitizers.
TEST(FuzzRegressions, RejectedGeValuesAreReadInLinearTime) {
    expect_own_ending_in_time(
        {"slow_ge_reask.in", 0, "\nbootsrap SE: 0.000000\n",
         "expected ge of 0.000000 is less than the tolerance of .001. Re enter please.\n", 15000});
}

} // namespace
} // namespace mutfreq::test
