/*
 * Runs the built-in example, mode 2, under chosen clock readings and compares the outputs. Equal
 * readings must give identical text, while different ones may change just the report lines that
 * depend on the bootstrap. The report is cut out by searching for the progress text, which must
 * stand between the trimmed table and the first estimate.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.hpp"

namespace mutfreq::test {
namespace {

const std::string TRIMMED_TABLE_END = "allele sizes:\n88 94 98 \n3\t66\t88\t\n5\t60\t55\t\n"
                                      "3\t63\t88\t\n";
const std::string PROGRESS = "generating  set\n.........done\ndoing bootstrap: \n\n";

// The report: everything after the progress lines.
std::string report_of(const std::string &output) {
    // Without the progress text the result is empty, which the caller's check for 12 lines then
    // turns into a failure.
    const auto at = output.find(PROGRESS);
    return at == std::string::npos ? std::string() : output.substr(at + PROGRESS.size());
}

TEST(Example, SameClockReadingGivesTheSameOutput) {
    for (const long reading : {0L, 1L, 4711L}) {
        const outcome first = run_mutfreq("2", reading);
        const outcome second = run_mutfreq("2", reading);
        EXPECT_EQ(first.exit_code, 0);
        EXPECT_EQ(second.exit_code, 0);
        EXPECT_EQ(first.output, second.output) << "clock reading " << reading;
    }
}

TEST(Example, ProgressLinesComeRightAfterTheTrimmedTableAndBeforeTheReport) {
    const outcome result = run_mutfreq("2", 0);
    EXPECT_EQ(result.exit_code, 0);
    const auto at = result.output.find(TRIMMED_TABLE_END + PROGRESS + "d0 = ");
    ASSERT_NE(at, std::string::npos) << result.output;
    // Each progress output appears once.
    EXPECT_EQ(result.output.find("generating"), result.output.rfind("generating"));
    // Equal first and last positions mean one occurrence. Two npos results would be equal too, but
    // the search above has already shown that the text is present.
    EXPECT_EQ(result.output.find("done"), result.output.rfind("done"));
    EXPECT_EQ(result.output.find("doing bootstrap"), result.output.rfind("doing bootstrap"));
}

TEST(Example, OtherClockReadingsChangeOnlyTheBootstrapNumbers) {
    const std::vector<std::string> base = lines_of(report_of(run_mutfreq("2", 0).output));
    ASSERT_EQ(base.size(), 12u);
    for (const long reading : {1L, 2L, -1L, 123456L}) {
        const std::vector<std::string> other =
            lines_of(report_of(run_mutfreq("2", reading).output));
        // Lines are compared by index below, so a differing line count has to stop the test first.
        ASSERT_EQ(other.size(), base.size()) << "clock reading " << reading;
        for (std::size_t i = 0; i < base.size(); ++i) {
            // The intervals and the bootstrap standard error come from the bootstrap; the point
            // estimates do not.
            const bool from_bootstrap =
                base[i].find("CI") != std::string::npos || base[i].find("SE") != std::string::npos;
            if (from_bootstrap) {
                // Every interval and SE line must differ from reading 0, so a seed that ignored
                // the clock would fail here.
                EXPECT_NE(other[i], base[i]) << "clock reading " << reading;
            } else {
                EXPECT_EQ(other[i], base[i]) << "clock reading " << reading;
            }
        }
    }
}

} // namespace
} // namespace mutfreq::test
