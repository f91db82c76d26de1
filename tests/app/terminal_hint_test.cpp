// The classic program started at a terminal: with standard input a pseudo-terminal it prints one
// line on standard error saying what it waits for, and standard output holds the same bytes as
// when the same input comes from a file, which gets no line at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/run_program.hpp"

namespace mutfreq::test {
namespace {

TEST(TerminalHint, OneLineOnStandardErrorAtATerminalOnly) {
    const std::string hint =
        "mutfreq: the classic program waits for its mode on standard input: 2 analyses the "
        "built-in example, 3 asks for your data, 0 ends; 'mutfreq --help' lists the commands\n";
    // The quitting mode, the built-in example's whole analysis, and an illegal selection.
    for (const std::string typed : {"0\n", "2\n", "x\n"}) {
        SCOPED_TRACE(typed);
        const outcome at_terminal = run_mutfreq_at_terminal(typed, 0);
        // A chroot or container without /dev/pts has no pseudo-terminal to start it at; CI has.
        const char *ci = std::getenv("CI");
        if (at_terminal.exit_code == -1 && at_terminal.errors == "openpty failed" &&
            !(ci != nullptr && std::string(ci) == "true")) {
            GTEST_SKIP() << "no pseudo-terminal can be opened here";
        }
        const outcome from_file = run_mutfreq(typed, 0);
        EXPECT_EQ(at_terminal.exit_code, from_file.exit_code);
        EXPECT_EQ(at_terminal.output, from_file.output);
        EXPECT_FALSE(at_terminal.output.empty());
        EXPECT_EQ(at_terminal.errors, hint + from_file.errors);
        EXPECT_EQ(from_file.errors.find("mutfreq: the classic program waits"), std::string::npos);
    }
}

} // namespace
} // namespace mutfreq::test
