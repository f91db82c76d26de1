// The report of `mutfreq analyse --samples` read back by an XML parser: well-formed, the figures of
// the subjects and a plate map per run, every coordinate a finite number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report_checks.hpp"
#include "support/run_program.hpp"

namespace mutfreq {
namespace {

TEST(PlateMapReport, ThePeakTableExampleHasAPlateMapPerRun) {
    const std::string examples = EXAMPLES_DIR;
    const test::scratch_directory dir;
    const auto page = dir.path() / "report.html";
    const test::program_run run =
        test::run_mutfreq_args({"analyse", "-q", "--replicates", "100", "--report", page.string(),
                                "--samples", examples + "/peaks_sheet.csv", "--marker", "D5S1",
                                "--repeat-unit", "4", examples + "/peaks_export.txt"});
    // The page exists only once the program has written it, so a failed run stops the test here,
    // with its stderr, before the check below opens the file.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto summary = test::report_check("markup", page);
    // An empty result has to leave the test at this point, because every later line dereferences
    // the summary.
    if (!summary) {
        SKIP_OR_FAIL("python3 not found: the report's markup is not parsed here");
    }
    ASSERT_TRUE((*summary)["well_formed"].get<bool>()) << summary->value("error", "");
    std::vector<std::string> titles;
    for (const auto &svg : (*summary)["svgs"]) {
        titles.push_back(svg["title"]);
    }
    // Comparing whole vectors pins the order and the number of figures as well as their titles:
    // one forest plot, one map for each of 2 runs, then two plots for each of 2 subjects, 1 + 2 +
    // 2 * 2 = 7. A missing, extra or moved figure fails.
    const std::vector<std::string> expected = {"Mutant fraction by subject",
                                               "Plate map of run R1",
                                               "Plate map of run R2",
                                               "Fraction of wells positive against ge: S01",
                                               "Profile likelihood of the mutant fraction: S01",
                                               "Fraction of wells positive against ge: S02",
                                               "Profile likelihood of the mutant fraction: S02"};
    EXPECT_EQ(titles, expected);
    EXPECT_TRUE((*summary)["bad_geometry"].empty()) << (*summary)["bad_geometry"].dump();
    // The summary is const, and indexing a const json object with an absent key is undefined, so
    // absence is tested with contains.
    EXPECT_FALSE((*summary)["tags"].contains("script"));
    const std::string text = (*summary)["text"];
    EXPECT_NE(text.find("1 of 8 blank wells showed an allele (R2_B12)"), std::string::npos);
}

} // namespace
} // namespace mutfreq
