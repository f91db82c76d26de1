// Whole-program runs of `mutfreq analyse --report`: the report of the example file read back by an
// XML parser with its figures and points counted, the provenance, the normal output unchanged, and
// the errors (nothing written, exit status 1 or 2).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "report/report_checks.hpp"
#include "support/run_program.hpp"

namespace mutfreq {
namespace {

using nlohmann::json;

const std::string SUBJECTS_FILE = std::string(EXAMPLES_DIR) + "/subjects.csv";

std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The figures of the report of examples/subjects.csv and the points each must hold, counted from
// the input: one per allele and run on the full axis, and again one per mutant and run in the
// stretched panel of the mutants (every mutant there lies far below 0.4).
//   S01        alleles 88, 90, 94, 98; 3 runs                       4 * 3 + 2 * 3
//   S02        alleles 96, 102, 106; 2 runs                         3 * 2 + 2 * 2
//   S03        progenitors 88, 94, and 90 never seen; 2 runs        3 * 2 + 1 * 2
//   S04        alleles 92, 94 (in every well), 96; 2 runs           3 * 2 + 1 * 2
//   Smith, J.  alleles 90, 94, 98, 106; 3 runs                      4 * 3 + 2 * 3
// and in the spectrum plot one per mutant seen: S01 88 and 90, S02 96 and 106, S03 none, S04 92,
// Smith, J. 94 (midway between 90 and 98: equidistant) and 106.
TEST(ReportProgram, ExampleFileHasEveryFigureWithItsPoints) {
    const test::scratch_directory dir;
    const auto page = dir.path() / "report.html";
    const test::program_run plain =
        test::run_mutfreq_args({"analyse", "-q", "--replicates", "200", SUBJECTS_FILE});
    const test::program_run run = test::run_mutfreq_args(
        {"analyse", "-q", "--replicates", "200", "--report", page.string(), SUBJECTS_FILE});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, plain.out); // the report adds a file and changes nothing else

    const auto summary = test::report_check("markup", page);
    if (!summary) {
        SKIP_OR_FAIL("python3 not found: the report's markup is not parsed here");
    }
    ASSERT_TRUE((*summary)["well_formed"].get<bool>()) << summary->value("error", "");
    struct figure {
        std::string title;
        int points;
    };
    // S04's fraction is not estimable (a saturated progenitor): a bound marker, no estimate point.
    std::vector<figure> expected = {{"Mutant fraction by subject", 4}};
    for (const auto &[name, points, mutants] : std::vector<std::tuple<std::string, int, int>>{
             {"S01", 18, 2}, {"S02", 10, 2}, {"S03", 8, 0}, {"S04", 8, 1}, {"Smith, J.", 18, 2}}) {
        expected.push_back({"Fraction of wells positive against ge: " + name, points});
        expected.push_back({"Profile likelihood of the mutant fraction: " + name, 0});
        expected.push_back({"Mutation spectrum: " + name, mutants});
    }
    const json &svgs = (*summary)["svgs"];
    ASSERT_EQ(svgs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(svgs[i]["title"], expected[i].title);
        EXPECT_EQ(svgs[i]["points"], expected[i].points) << expected[i].title;
    }
    // Every subject but S04 (not estimable) has a fraction estimate, and so its profile curve.
    EXPECT_EQ((*summary)["classes"]["profile"], 4);
    EXPECT_FALSE((*summary)["tags"].contains("script"));
    EXPECT_TRUE((*summary)["event_attributes"].empty());
    EXPECT_TRUE((*summary)["bad_geometry"].empty()) << (*summary)["bad_geometry"].dump();

    // The provenance: the input with the SHA-256 that sha256sum gives, the settings, the command
    // line as typed (the program by its file name).
    const std::string text = (*summary)["text"];
    const auto checksum = test::run_command("sha256sum " + test::quoted(SUBJECTS_FILE));
    if (checksum.status == 0) {
        EXPECT_NE(text.find(checksum.output.substr(0, 64)), std::string::npos);
    }
    for (const std::string &shown :
         {std::string("seed 12345"), std::string("200 bootstrap replicates"), SUBJECTS_FILE,
          "mutfreq analyse -q --replicates 200 --report " + page.string() + " " + SUBJECTS_FILE,
          std::string("exact bound for 0 seen")}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    }
}

// `mutfreq compare --report`: the comparison table with its tests beside the subjects' figures,
// the normal output unchanged, and the four-number form refusing a report it has nothing for.
TEST(ReportProgram, ComparisonReportHasTheTestsAndTheChosenSubjects) {
    const test::scratch_directory dir;
    const auto page = dir.path() / "comparison.html";
    const test::program_run plain =
        test::run_mutfreq_args({"compare", "--subjects", "S01,S03", SUBJECTS_FILE});
    const test::program_run run = test::run_mutfreq_args(
        {"compare", "--subjects", "S01,S03", "--report", page.string(), SUBJECTS_FILE});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, plain.out);

    const test::program_run numbers = test::run_mutfreq_args(
        {"compare", "--report", (dir.path() / "z.html").string(), "0.1", "0.01", "0.2", "0.02"});
    EXPECT_EQ(numbers.exit_code, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "z.html"));

    const auto summary = test::report_check("markup", page);
    if (!summary) {
        SKIP_OR_FAIL("python3 not found: the report's markup is not parsed here");
    }
    ASSERT_TRUE((*summary)["well_formed"].get<bool>()) << summary->value("error", "");
    const json &svgs = (*summary)["svgs"];
    ASSERT_EQ(svgs.size(), 7u); // the forest plot, then three figures per subject
    EXPECT_EQ(svgs[0]["points"], 2);
    EXPECT_EQ(svgs[1]["title"], "Fraction of wells positive against ge: S01");
    EXPECT_EQ(svgs[3]["title"], "Mutation spectrum: S01");
    EXPECT_EQ(svgs[4]["title"], "Fraction of wells positive against ge: S03");
    const std::string text = (*summary)["text"];
    for (const std::string &shown :
         {std::string("Comparison of mutant fractions"), std::string("Likelihood-ratio test"),
          std::string("1000 bootstrap replicates")}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    }
}

// What happens where the report cannot be written, or must not be: the exit status, and nothing
// on standard output, no output file, no report and no temporary file left behind; a report that
// was there before stays as it was.
TEST(ReportProgram, ErrorsWriteNothing) {
    const test::scratch_directory dir;
    const std::string d = dir.path().string();
    std::filesystem::create_directory(dir.path() / "a directory.html");
    dir.write("old.html", "the report of an earlier run");
    dir.write("bad.csv", "subject,progenitors,ge,wells,94\nS,94,0.5,10,11\n");
    struct error_case {
        const char *what;
        std::vector<std::string> arguments;
        int exit_code;
        const char *message; // the start of standard error
    };
    const std::vector<error_case> cases = {
        {"a directory that does not exist",
         {"--report", d + "/missing/report.html", "-o", d + "/out.txt", SUBJECTS_FILE},
         1,
         "mutfreq: cannot write "},
        {"a directory in the report's place",
         {"--report", d + "/a directory.html", SUBJECTS_FILE},
         1,
         "mutfreq: cannot write "},
        {"standard output as the report", {"--report", "-", SUBJECTS_FILE}, 2, "mutfreq: "},
        {"a report named as another kind of file",
         {"--report", d + "/r.pdf", SUBJECTS_FILE},
         2,
         "mutfreq: --report: the report is HTML, so a file name with an extension must end in "
         ".html "
         "or .htm"},
        {"a text file's extension",
         {"--report", d + "/report.txt", SUBJECTS_FILE},
         2,
         "mutfreq: --report: the report is HTML"},
        {"an .html extension only on the folder",
         {"--report", d + "/a directory.html/report.pdf", SUBJECTS_FILE},
         2,
         "mutfreq: --report: the report is HTML"},
        {"an input refused",
         {"--report", d + "/old.html", "-o", d + "/out.txt", d + "/bad.csv"},
         1,
         ""},
    };
    for (const error_case &c : cases) {
        std::vector<std::string> arguments = {"analyse", "-q", "--replicates", "50"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const test::program_run run = test::run_mutfreq_args(arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.what << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << c.what << "\n" << run.err;
        std::vector<std::string> left;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
            left.push_back(entry.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"a directory.html", "bad.csv", "old.html"}))
            << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "a directory.html")) << c.what;
        EXPECT_EQ(read_file(dir.path() / "old.html"), "the report of an earlier run") << c.what;
    }
}

// The spectrum's caption says why two points stand off their change, and only where some do: in
// a subject whose two lineages each have a one-repeat contraction, not in the example file.
TEST(ReportProgram, SpectrumCaptionExplainsPointsSetApart) {
    const test::scratch_directory dir;
    const auto shared =
        dir.write("shared.csv", "subject,progenitors,ge,wells,92,94,102,104\n"
                                "D,94/104,0.5,96,3,37,4,35\nD,94/104,1,96,5,59,6,61\n");
    const std::string sentence = "their markers are drawn 0.12 repeat to either side of it";
    for (const auto &[input, explained] :
         {std::pair{shared.string(), true}, std::pair{SUBJECTS_FILE, false}}) {
        const auto page = dir.path() / "report.html";
        const test::program_run run =
            test::run_mutfreq_args({"analyse", "-q", "--replicates", "20", "--repeat-unit", "2",
                                    "--report", page.string(), input});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(read_file(page).find(sentence) != std::string::npos, explained) << input;
    }
}

// The report is HTML: a name with an extension ends in .html or .htm in any case (other extensions
// are refused above); a name without one is taken as given.
TEST(ReportProgram, ReportNamesEndInHtmlOrHtm) {
    const test::scratch_directory dir;
    for (const char *name : {"r.htm", "R.HTML", "run.2.Html", "report"}) {
        const auto page = dir.path() / name;
        const test::program_run run = test::run_mutfreq_args(
            {"analyse", "-q", "--replicates", "20", "--report", page.string(), SUBJECTS_FILE});
        EXPECT_EQ(run.exit_code, 0) << name << "\n" << run.err;
        EXPECT_EQ(read_file(page).rfind("<!DOCTYPE html>", 0), 0u) << name;
    }
}

} // namespace
} // namespace mutfreq
