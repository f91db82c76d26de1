/*
 * Feeds whole inputs to the built program and checks what it prints and its exit code. The first
 * character selects the mode and the rest is read by that mode, so each case string is a selection
 * followed directly by its answers.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.hpp"

namespace mutfreq::test {
namespace {

struct dispatch_case {
    const char *input;
    const char *output;
};

TEST(Dispatch, QuitAndIllegalSelections) {
    const std::string illegal = "got an illegal menuselection and now exiting\n";
    // White space is not skipped before the selection, so " 3" and "\n2" are illegal although a
    // valid digit follows. An illegal selection, including empty input, still exits with 0.
    const dispatch_case cases[] = {
        {"0", "exiting the program\n"},
        {"0 junk that is never read", "exiting the program\n"},
        {"1", ""},
        {"", illegal.c_str()},
        {" 3", illegal.c_str()},
        {"\n2", illegal.c_str()},
        {"9", illegal.c_str()},
        {"8", illegal.c_str()},
        {"x", illegal.c_str()},
        {"\xff", illegal.c_str()},
    };
    for (const auto &c : cases) {
        const outcome result = run_mutfreq(c.input);
        EXPECT_EQ(result.output, c.output) << "input: '" << c.input << "'";
        EXPECT_EQ(result.exit_code, 0) << "input: '" << c.input << "'";
    }
}

TEST(Dispatch, ExampleStartsWithItsTablesBeforeAndAfterTrimming) {
    const std::string expected =
        "Enter the sizes of the 3 alleles:your table:\n3\t66\t88\t\n5\t60\t55\t\n3\t63\t88\t\n"
        "your table after trimming\nallele sizes:\n88 94 98 \n3\t66\t88\t\n5\t60\t55\t\n"
        "3\t63\t88\t\n";
    // Only the start of the output is compared, because the analysis printed after the tables is
    // not the subject here.
    const outcome result = run_mutfreq("2");
    EXPECT_EQ(result.output.substr(0, expected.size()), expected);
    EXPECT_EQ(result.exit_code, 0);
}

// The modes that read numbers, through the built executable: the comparisons print their result
// and end with 0; a data-set mode whose input ends at once ends with a message and 1.
TEST(Dispatch, ModesThatReadNumbers) {
    struct mode_case {
        const char *input;
        const char *output_end;
        int exit_code;
    };
    // For the comparisons, Z is (0.1 - 0.2) / sqrt(0.03^2 + 0.04^2) = -0.1 / 0.05 = -2, whose
    // one-sided normal tail is 0.02275013.
    const mode_case cases[] = {
        {"5 0.1 0.2 0.03 0.04", "2.275013E-02\n", 0},
        {"6 0.1 0.2 0.03 0.04",
         "Enter the second standard error: Z = -2.000000\nsignificance = "
         "2.275013E-02\n",
         0},
        {"4", "error: could not read the number of runs: end of input\n", 1},
        {"7\n", "error: could not read the number of runs: end of input\n", 1},
        {"3", "(number of dna amounts):error: could not read the number of runs: end of input\n",
         1},
        {"5", "error: could not read the first mutant frequency: end of input\n", 1},
    };
    for (const auto &c : cases) {
        const outcome result = run_mutfreq(c.input);
        const std::string end = c.output_end;
        // The sizes are unsigned, so with a shorter output the subtraction below would wrap and
        // substr would throw.
        ASSERT_GE(result.output.size(), end.size()) << "input: '" << c.input << "'";
        EXPECT_EQ(result.output.substr(result.output.size() - end.size()), end)
            << "input: '" << c.input << "'";
        EXPECT_EQ(result.exit_code, c.exit_code) << "input: '" << c.input << "'";
    }
    // The loop compares endings, so this checks that mode 5 prints nothing ahead of its result.
    EXPECT_EQ(run_mutfreq("5 0.1 0.2 0.03 0.04").output, "2.275013E-02\n");
}

} // namespace
} // namespace mutfreq::test
