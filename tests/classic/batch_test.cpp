#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.hpp"

namespace mutfreq::test {
namespace {

const std::string EXAMPLE_RECORD =
    "3 3 88 94 98 94 98 0.75 120 3 66 88 0.75 120 5 60 55 0.75 88 3 63 88";

// What mode '2' prints before its analysis: the prompt that reads nothing and the two tables.
const std::string EXAMPLE_TABLES =
    "Enter the sizes of the 3 alleles:your table:\n3\t66\t88\t\n5\t60\t55\t\n3\t63\t88\t\n"
    "your table after trimming\nallele sizes:\n88 94 98 \n3\t66\t88\t\n5\t60\t55\t\n"
    "3\t63\t88\t\n";

// The text after "prefix" in the line that starts with it.
std::string value_after(const std::vector<std::string> &lines, const std::string &prefix) {
    for (const auto &line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return line.substr(prefix.size());
        }
    }
    return "(no line '" + prefix + "')";
}

TEST(Batch, ExampleRecordReportsLikeTheBuiltInExample) {
    for (const long reading : {0L, 4711L}) {
        const outcome example = run_mutfreq("2", reading);
        ASSERT_EQ(example.exit_code, 0);
        ASSERT_EQ(example.output.compare(0, EXAMPLE_TABLES.size(), EXAMPLE_TABLES), 0)
            << example.output;
        const outcome batch = run_mutfreq("7" + EXAMPLE_RECORD, reading);
        EXPECT_EQ(batch.exit_code, 0);
        EXPECT_EQ(batch.output, example.output.substr(EXAMPLE_TABLES.size()))
            << "clock reading " << reading;
    }
}

// Numbers are read across any white space, so the layout of the record does not matter, and the
// program stops reading once the record is complete.
TEST(Batch, LayoutOfTheRecordDoesNotMatter) {
    std::string one_per_line;
    std::string crlf;
    std::string tabs;
    std::istringstream tokens(EXAMPLE_RECORD);
    for (std::string token; tokens >> token;) {
        one_per_line += "\n" + token;
        crlf += token + "\r\n";
        tabs += "\t \t" + token + "\n\n";
    }
    const std::string layouts[] = {
        " " + EXAMPLE_RECORD,
        "\n" + EXAMPLE_RECORD + "\n",
        one_per_line,
        "\r\n" + crlf,
        tabs,
        "3 3\n88 94 98\n94 98\n0.75 120 3 66 88\n0.75 120 5 60 55\n0.75 88 3 63 88\n",
        "3 3\r\n88 94 98\r\n94 98\r\n0.75 120 3 66 88\r\n0.75 120 5 60 55\r\n0.75 88 3 63 88\r\n",
        "+3 3 88 94 98 94 98 .75 120 3 66 88 7.5e-1 120 5 60 55 0.750 88 003 63 88",
        EXAMPLE_RECORD + " 1 2 3 never read",
    };
    const outcome reference = run_mutfreq("7" + EXAMPLE_RECORD, 99);
    ASSERT_EQ(reference.exit_code, 0);
    for (const auto &layout : layouts) {
        const outcome result = run_mutfreq("7" + layout, 99);
        EXPECT_EQ(result.output, reference.output) << "record: '" << layout << "'";
        EXPECT_EQ(result.exit_code, 0) << "record: '" << layout << "'";
    }
    // The numbers-only mode shares the reader.
    const outcome numbers = run_mutfreq("4" + EXAMPLE_RECORD, 99);
    const outcome numbers_crlf = run_mutfreq("4\r\n" + crlf, 99);
    EXPECT_EQ(numbers_crlf.output, numbers.output);
    EXPECT_EQ(numbers_crlf.exit_code, 0);
}

struct record_case {
    const char *name;
    std::string record;
    int runs;
    int used_cells; // kept alleles times runs: the dots of the progress line
};

// A data set of `runs` runs of 10 wells and `alleles` alleles (sizes 1, 2, ...; progenitors 1
// and 2); the first `seen` alleles were seen in 1 to 9 wells of every run, the others in none.
std::string wide_record(int runs, int alleles, int seen) {
    std::string text = std::to_string(runs) + " " + std::to_string(alleles);
    for (int a = 1; a <= alleles; ++a) {
        text += ' ';
        text += std::to_string(a);
    }
    text += " 1 2";
    for (int r = 0; r < runs; ++r) {
        text += " 0.5 10";
        for (int a = 0; a < alleles; ++a) {
            text += ' ';
            text += std::to_string(a < seen ? 1 + (a + r) % 9 : 0);
        }
    }
    return text;
}

// Mode '4' prints the four progress outputs and then one bare number per line: the estimated ge
// of each run, the mutant frequency and its standard error, the same numbers as the readable
// report of mode '7' under the same clock reading.
TEST(Batch, NumbersOnlyModePrintsProgressThenRunsPlusTwoNumbers) {
    const record_case cases[] = {
        {"example", EXAMPLE_RECORD, 3, 9},
        {"one run", "1 2 88 94 88 94 1.0 96 12 40", 1, 2},
        {"unseen allele dropped", "2 4 88 90 94 98 94 98 0.5 50 2 0 20 30 0.5 50 1 0 25 20", 2, 6},
        {"homozygous", "2 2 88 94 94 94 1.0 50 3 30 2.0 50 5 42", 2, 4},
        {"five runs",
         "5 3 7 8 9 8 9 0.5 40 1 20 11 0.5 40 2 22 13 1 40 3 30 20 1 40 1 28 19 2 40 4 "
         "36 30",
         5, 15},
        {"50 runs", wide_record(50, 2, 2), 50, 100},
        {"60 alleles entered, 50 kept", wide_record(1, 60, 50), 1, 50},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const outcome batch = run_mutfreq("4" + c.record, 17);
        ASSERT_EQ(batch.exit_code, 0) << batch.output;
        const std::vector<std::string> lines = lines_of(batch.output);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(4 + c.runs + 2)) << batch.output;
        EXPECT_EQ(lines[0], "generating  set");
        EXPECT_EQ(lines[1], std::string(static_cast<std::size_t>(c.used_cells), '.') + "done");
        EXPECT_EQ(lines[2], "doing bootstrap: ");
        EXPECT_EQ(lines[3], "");
        for (std::size_t i = 4; i < lines.size(); ++i) {
            char *end = nullptr;
            std::strtod(lines[i].c_str(), &end);
            EXPECT_TRUE(!lines[i].empty() && *end == '\0') << "line " << i << ": " << lines[i];
        }

        const outcome readable = run_mutfreq("7" + c.record, 17);
        ASSERT_EQ(readable.exit_code, 0);
        const std::vector<std::string> report = lines_of(readable.output);
        for (int r = 0; r < c.runs; ++r) {
            EXPECT_EQ(lines[4 + static_cast<std::size_t>(r)],
                      value_after(report, "estimated ge for run " + std::to_string(r) + " = "));
        }
        EXPECT_EQ(lines[lines.size() - 2], value_after(report, "estimate: "));
        EXPECT_EQ(lines.back(), value_after(report, "bootsrap SE: "));
    }
}

const std::string PROGRESS_OF_SIX_CELLS = "generating  set\n......done\ndoing bootstrap: \n\n";

// Allele 94 seen in all 50 wells of both runs: the reports keep every byte they had before
// warnings were added (recorded then under clock reading 0), and one warning line per such allele
// goes to standard error.
TEST(Batch, AlleleSeenInEveryWellIsReportedAsBeforeWithAWarningOnStandardError) {
    const std::string record = "2 3 88 94 98 94 98 0.75 50 3 50 20 0.75 50 5 50 25";
    const std::string warning =
        "warning: the allele of size 94 was seen in every well of every run, so its rate has no "
        "finite estimate, and the 1/d0, d0, estimated ge and mutant frequency printed are not "
        "meaningful\n";
    const outcome readable = run_mutfreq("7" + record, 0);
    EXPECT_EQ(readable.output, read_test_file("saturated_clock0.out"));
    EXPECT_EQ(readable.errors, warning);
    EXPECT_EQ(readable.exit_code, 0);
    const outcome numbers = run_mutfreq("4" + record, 0);
    EXPECT_EQ(numbers.output, PROGRESS_OF_SIX_CELLS + "589.8024\n589.8024\n0.000071\n0.000027\n");
    EXPECT_EQ(numbers.errors, warning);
    EXPECT_EQ(numbers.exit_code, 0);

    // Two such alleles, two lines; an allele seen in every well of one run only, none.
    const outcome two = run_mutfreq("4 2 3 88 94 98 94 98 0.75 50 3 50 50 0.75 50 5 50 50", 0);
    EXPECT_EQ(lines_of(two.errors).size(), 2u) << two.errors;
    EXPECT_NE(two.errors.find("size 98"), std::string::npos) << two.errors;
    EXPECT_EQ(two.exit_code, 0);
    EXPECT_EQ(run_mutfreq("4" + EXAMPLE_RECORD, 0).errors, "");
}

// A rate without a zero of the score ends the program with one line naming the allele and exit
// code 1: for the entered counts before any progress line, for a bootstrap replicate's counts
// after them; no report follows either.
TEST(Batch, RateWithoutAnEstimateEndsTheProgramNamingTheAllele) {
    const std::string message_end =
        ": its likelihood has no maximum that the search can find; check the ge and the counts\n";
    for (const char mode : {'4', '7'}) {
        SCOPED_TRACE(mode);
        const outcome observed = run_mutfreq(mode + std::string("1 2 88 94 88 94 1e308 100 20 5"));
        EXPECT_EQ(observed.output,
                  "error: the rate of the allele of size 88 could not be estimated" + message_end);
        EXPECT_EQ(observed.exit_code, 1);

        const outcome replicate =
            run_mutfreq(mode + std::string("1 3 1 2 3 1 2 8.9e307 100 20 5 1"), 0);
        EXPECT_EQ(replicate.output,
                  "generating  set\n...done\ndoing bootstrap: \nerror: the rate of the allele of "
                  "size 3 could not be estimated in a bootstrap replicate" +
                      message_end);
        EXPECT_EQ(replicate.exit_code, 1);
    }
}

} // namespace
} // namespace mutfreq::test
