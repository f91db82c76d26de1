// Whole-program runs of --output FORMAT:FILE: one run of analyse, compare or plan writing several
// formats gives each of them byte for byte as a run of that format alone, and the refusals
// (unknown and unoffered formats, two names of one file, two standard outputs) are usage errors
// that write nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.hpp"

namespace mutfreq::test {
namespace {

const std::string EXAMPLES = EXAMPLES_DIR;

struct scratch_directory {
    std::string path;
    scratch_directory() {
        char name[] = "/tmp/mutfreq_outputs_XXXXXX";
        path = mkdtemp(name);
    }
    ~scratch_directory() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string read(const std::string &name) const {
        std::ifstream file(path + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    bool empty() const { return std::system(("test -z \"$(ls -A '" + path + "')\"").c_str()) == 0; }
};

// A command line and the formats one run of it writes: each to a file of its own, except the
// one marked for standard output.
struct several_case {
    std::string name;
    std::vector<std::string> arguments; // without -o, --format and --output
    std::vector<std::string> formats;
    std::string to_stdout; // the format written on standard output ("": none)
};

void PrintTo(const several_case &row, std::ostream *out) {
    *out << row.name;
}

class SeveralOutputs : public testing::TestWithParam<several_case> {};

TEST_P(SeveralOutputs, EqualTheRunsOfOneFormat) {
    const several_case &row = GetParam();
    const scratch_directory directory;
    std::vector<std::string> arguments = row.arguments;
    for (const std::string &format : row.formats) {
        arguments.push_back("--output");
        arguments.push_back(format + ":" + (format == row.to_stdout ? "-" : "out." + format));
    }
    const program_run several = run_mutfreq_args(arguments, "", 0, directory.path);
    ASSERT_EQ(several.exit_code, 0) << several.err;

    for (const std::string &format : row.formats) {
        std::vector<std::string> alone = row.arguments;
        alone.push_back("--format");
        alone.push_back(format);
        const program_run single = run_mutfreq_args(alone, "", 0, directory.path);
        ASSERT_EQ(single.exit_code, 0) << format << ": " << single.err;
        ASSERT_FALSE(single.out.empty()) << format;
        EXPECT_EQ(format == row.to_stdout ? several.out : directory.read("out." + format),
                  single.out)
            << format;
        // Notes and warnings are given once per run, whatever the number of formats.
        EXPECT_EQ(several.err, single.err) << format;
    }
    if (row.to_stdout.empty()) {
        EXPECT_EQ(several.out, "");
    }
}

const std::string WIDE = EXAMPLES + "/example_wide.csv";
const std::string SUBJECTS = EXAMPLES + "/subjects.csv";
const std::vector<std::string> PLAN = {
    "plan", "--run",      "0.5:48", "--run",         "1:48", "--progenitor-rate", "0.6", "0.6",
    "-q",   "--fraction", "0.005",  "--simulations", "40",   "--compare-to",      "0.02"};

INSTANTIATE_TEST_SUITE_P(
    Commands, SeveralOutputs,
    testing::Values(
        several_case{"AnalyseEveryFormat",
                     {"analyse", "-q", WIDE, SUBJECTS},
                     {"json", "tsv", "csv", "text"},
                     "text"},
        several_case{"AnalyseAtAnotherLevel",
                     {"analyse", "-q", "--level", "0.8", "--replicates", "200", WIDE},
                     {"tsv", "json"},
                     ""},
        several_case{"AnalyseAlleles", {"analyse", "-q", "--alleles", WIDE}, {"csv", "tsv"}, "csv"},
        several_case{"AnalysePeakTablesWithChecks",
                     {"analyse", "-q", "--samples", EXAMPLES + "/peaks_sheet.csv", "--marker",
                      "D5S1", "--repeat-unit", "4", EXAMPLES + "/peaks_export.txt"},
                     {"json", "csv", "text"},
                     ""},
        several_case{"CompareSubjects",
                     {"compare", "--simulations", "30", SUBJECTS},
                     {"text", "json", "tsv", "csv"},
                     "json"},
        // The measure is a line of text and a member of JSON, not a column.
        several_case{"CompareAMeasure",
                     {"compare", "--simulations", "20", "--measure", "expansion", SUBJECTS},
                     {"json", "text", "tsv"},
                     ""},
        several_case{"CompareFourNumbers",
                     {"compare", "0.0162", "0.0047", "0.0047", "0.0030"},
                     {"csv", "json", "text"},
                     "text"},
        several_case{"PlanEveryFormat", PLAN, {"text", "json", "tsv", "csv"}, "tsv"}),
    [](const testing::TestParamInfo<several_case> &info) { return info.param.name; });

// --format keeps its meaning beside --output FORMAT:FILE: the format of -o FILE, or of standard
// output when -o FILE is not given.
TEST(SeveralOutputsProgram, FormatGoesToItsFileOrStandardOutput) {
    const scratch_directory directory;
    const program_run alone =
        run_mutfreq_args({"analyse", "-q", "--format", "json", WIDE}, "", 0, directory.path);
    const program_run tsv = run_mutfreq_args({"analyse", "-q", "--format", "tsv", WIDE});
    const program_run both =
        run_mutfreq_args({"analyse", "-q", "--format", "json", "--output", "tsv:t.tsv", WIDE}, "",
                         0, directory.path);
    ASSERT_EQ(both.exit_code, 0) << both.err;
    EXPECT_EQ(both.out, alone.out);
    EXPECT_EQ(directory.read("t.tsv"), tsv.out);

    // A file whose name starts like FORMAT: is given as ./NAME, and takes --format.
    const program_run named = run_mutfreq_args(
        {"analyse", "-q", "--format", "json", "-o", "./tsv:x", "--output", "csv:c.csv", WIDE}, "",
        0, directory.path);
    ASSERT_EQ(named.exit_code, 0) << named.err;
    EXPECT_EQ(named.out, "");
    EXPECT_EQ(directory.read("tsv:x"), alone.out);
}

struct refusal_case {
    std::vector<std::string> arguments;
    std::string message; // a part of the one line on stderr
};

TEST(SeveralOutputsProgram, RefusalsAreUsageErrorsThatWriteNothing) {
    const std::vector<refusal_case> rows = {
        {{"analyse", "--output", "xml:a", WIDE}, "unknown format xml"},
        {{"analyse", "--output", "Json:a", WIDE}, "unknown format Json"},
        {{"compare", "--output", "classic:a", SUBJECTS}, "does not write classic"},
        {{"plan", "--run", "1:48", "--progenitor-rate", "0.6", "--fraction", "0.01", "--output",
          "classic:a"},
         "does not write classic"},
        {{"analyse", "--output", "classic:a", "--output", "json:b", WIDE}, "written alone"},
        {{"analyse", "--output", "json:a", "--output", "tsv:a", WIDE}, "name the same file"},
        {{"analyse", "--format", "csv", "-o", "a", "--output", "tsv:./a", WIDE},
         "name the same file"},
        {{"compare", "--output", "json:r.html", "--report", "r.html", SUBJECTS},
         "name the same file"},
        {{"analyse", "--output", "json:-", "--output", "tsv:-", WIDE}, "standard output"},
        {{"analyse", "--format", "csv", "--output", "tsv:-", WIDE}, "standard output"},
        {{"analyse", "-o", "a", "-o", "b", WIDE}, "-o FILE is given twice"},
        {{"analyse", "--output", "json:", WIDE}, "needs a file name"},
        {{"analyse", "--alleles", "--output", "tsv:a", "--output", "json:b", WIDE},
         "--alleles needs"},
    };
    for (const refusal_case &row : rows) {
        const scratch_directory directory;
        const program_run run = run_mutfreq_args(row.arguments, "", 0, directory.path);
        std::string line = row.arguments[0];
        for (std::size_t i = 1; i < row.arguments.size(); ++i) {
            line += " " + row.arguments[i];
        }
        EXPECT_EQ(run.exit_code, 2) << line << "\n" << run.err;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << line << "\n" << run.err;
        EXPECT_EQ(run.err.rfind("mutfreq: ", 0), 0u) << line << "\n" << run.err;
        EXPECT_EQ(run.out, "") << line;
        EXPECT_TRUE(directory.empty()) << line;
    }
}

} // namespace
} // namespace mutfreq::test
