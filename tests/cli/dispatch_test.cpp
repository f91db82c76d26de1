/*
 * Runs the whole program on short inputs and pins what the very first character selects: a blank
 * or line end is not skipped, empty or unknown input gets the illegal-selection message, and the
 * exit code is 0 even then.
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
    // The table keeps pointers into this string, so the string has to outlive it.
    const std::string illegal = "got an illegal menuselection and now exiting\n";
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
    // Output longer than the expected opening is cut to its length, so nothing after the trimmed
    // table is checked here.
    const outcome result = run_mutfreq("2");
    EXPECT_EQ(result.output.substr(0, expected.size()), expected);
    EXPECT_EQ(result.exit_code, 0);
}

} // namespace
} // namespace mutfreq::test
