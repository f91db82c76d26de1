// `mutfreq compare FILE...` as a user runs it: each subject's fraction, the ratio and difference
// of each pair with their intervals in every format and the report; p-values at the Monte Carlo
// floor written as bounds; one-sided p-values named by their hypothesis; --subjects with names
// that hold commas (quoted, repeated, or from a file) and its messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/capture.hpp"
#include "support/run_program.hpp"

namespace mutfreq::test {
namespace {

// The tests depend on this file's contents: S01 and S02 come first, S03 has no mutant, one name
// holds a comma, and there are 5 subjects in all. Adding a subject changes the counts expected in
// the error messages below.
const std::string SUBJECTS = std::string(EXAMPLES_DIR) + "/subjects.csv";

// Formats one double as the program's text and report do, so expected lines can be built from the
// JSON figures. The format must take exactly one double. With "%#.4g" trailing zeros are kept, so
// 0.5 becomes 0.5000, whereas "%.6g" drops them; a result longer than 63 characters would be cut.
std::string printed(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Puts the command and format before the caller's arguments, which therefore hold only options and
// the input file. The exit code is checked with EXPECT because an ASSERT cannot be used in a
// function that returns a value; if the run printed nothing, the parse then throws and the test
// fails there.
nlohmann::json json_of(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"compare", "--format", "json"});
    const program_run run = run_mutfreq_args(arguments);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return nlohmann::json::parse(run.out);
}

// The delimited output as rows of named cells.
std::vector<std::map<std::string, std::string>> table_of(const std::string &text, char separator) {
    const std::vector<std::string> lines = lines_of(text);
    std::vector<std::map<std::string, std::string>> rows;
    // Using at() makes empty output throw instead of reading past the end of the lines. The first
    // line supplies the keys for all the rows that follow.
    const std::vector<std::string> header = fields_of(lines.at(0), separator);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> cells = fields_of(lines[i], separator);
        EXPECT_EQ(cells.size(), header.size()) << lines[i];
        std::map<std::string, std::string> row;
        // Stops at the shorter of the two lengths, so a row of the wrong length is reported by the
        // check above without an out-of-range read. Columns it lacks stay absent from the map, and
        // a later at() on them throws.
        for (std::size_t c = 0; c < header.size() && c < cells.size(); ++c) {
            row[header[c]] = cells[c];
        }
        rows.push_back(row);
    }
    return rows;
}

// A JSON number as the delimited formats write it (the shortest decimal that reads back).
std::string cell_of(const nlohmann::json &value) {
    // Not for the open end of an interval: JSON has null there too, but the table writes Inf, as
    // the test of the floor shows. NA stands for a figure that has no value.
    return value.is_null() ? "NA" : value.dump();
}

// The acceptance check: S01 and S02 of the example. Each fraction is its likelihood analysis's
// (bit for bit the figure analyse writes), the ratio is the fractions' quotient inside its
// interval, and text, TSV, CSV, JSON and the report show the same figures.
TEST(CompareMeasuresProgram, EveryFormatShowsBothFractionsTheRatioAndItsInterval) {
    const std::vector<std::string> pick = {"--subjects", "S01,S02", SUBJECTS};
    const nlohmann::json got = json_of(pick);
    EXPECT_EQ(got["level"], 0.95);
    const nlohmann::json &fractions = got["fractions"];
    ASSERT_EQ(fractions.size(), 2u);

    // Analyse covers the whole file while compare was given two subjects, so index s means the
    // same subject in both only as long as S01 and S02 are the file's first two. The subject check
    // in the loop would show a shift before the figures confuse anyone.
    const program_run analysed =
        run_mutfreq_args({"analyse", "--format", "json", "-q", "--replicates", "10", SUBJECTS});
    ASSERT_EQ(analysed.exit_code, 0) << analysed.err;
    const nlohmann::json analyse = nlohmann::json::parse(analysed.out);
    // Exact equality is meant: both commands must reach the same doubles, not merely close ones.
    for (std::size_t s = 0; s < 2; ++s) {
        EXPECT_EQ(fractions[s]["subject"], analyse[s]["subject"]);
        EXPECT_EQ(fractions[s]["estimate"], analyse[s]["mutant_fraction"]["likelihood_estimate"]);
        EXPECT_EQ(fractions[s]["likelihood_interval"],
                  analyse[s]["mutant_fraction"]["likelihood_interval"]);
    }

    const nlohmann::json &ratio = got["pairs"][0]["ratio"];
    const nlohmann::json &difference = got["pairs"][0]["difference"];
    const double f1 = fractions[0]["estimate"].get<double>();
    const double f2 = fractions[1]["estimate"].get<double>();
    // The quotient is recomputed from the two fractions in JSON, first over second, so swapped
    // subjects would fail here. The tolerances cover the last bits of rounding only.
    EXPECT_NEAR(ratio["estimate"].get<double>(), f1 / f2, 1e-15);
    EXPECT_NEAR(difference["estimate"].get<double>(), f1 - f2, 1e-17);
    const double lo = ratio["likelihood_interval"][0].get<double>();
    const double hi = ratio["likelihood_interval"][1].get<double>();
    EXPECT_LT(lo, f1 / f2);
    EXPECT_GT(hi, f1 / f2);
    // Neither fraction's interval excludes the other's estimate here, so the ratio's covers 1.
    EXPECT_LT(lo, 1.0);
    EXPECT_GT(hi, 1.0);

    for (const char *format : {"tsv", "csv"}) {
        std::vector<std::string> arguments = {"compare", "--format", format};
        arguments.insert(arguments.end(), pick.begin(), pick.end());
        const program_run run = run_mutfreq_args(arguments);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        // The format is a C string, so it is wrapped in std::string to compare its characters; a
        // plain == would compare pointers.
        const auto rows = table_of(run.out, std::string(format) == "tsv" ? '\t' : ',');
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].at("ratio"), "NA"); // the row of the test of all
        const auto &pair = rows[1];
        EXPECT_EQ(pair.at("level"), "0.95");
        // Cells are compared as text, not as numbers, so the table must write the very digits that
        // JSON does. Failing cells of the later columns can be told apart by the column name in
        // the expression.
        EXPECT_EQ(pair.at("first_fraction"), cell_of(fractions[0]["estimate"])) << format;
        EXPECT_EQ(pair.at("first_fraction_lower"), cell_of(fractions[0]["likelihood_interval"][0]));
        EXPECT_EQ(pair.at("first_fraction_upper"), cell_of(fractions[0]["likelihood_interval"][1]));
        EXPECT_EQ(pair.at("second_fraction"), cell_of(fractions[1]["estimate"]));
        EXPECT_EQ(pair.at("second_fraction_upper"),
                  cell_of(fractions[1]["likelihood_interval"][1]));
        EXPECT_EQ(pair.at("ratio"), cell_of(ratio["estimate"]));
        EXPECT_EQ(pair.at("ratio_lower"), cell_of(ratio["likelihood_interval"][0]));
        EXPECT_EQ(pair.at("ratio_upper"), cell_of(ratio["likelihood_interval"][1]));
        EXPECT_EQ(pair.at("difference"), cell_of(difference["estimate"]));
        EXPECT_EQ(pair.at("difference_lower"), cell_of(difference["likelihood_interval"][0]));
        EXPECT_EQ(pair.at("difference_upper"), cell_of(difference["likelihood_interval"][1]));
    }

    std::vector<std::string> arguments = {"compare"};
    arguments.insert(arguments.end(), pick.begin(), pick.end());
    const program_run text = run_mutfreq_args(arguments);
    ASSERT_EQ(text.exit_code, 0) << text.err;
    // S01 and S02 are built from the index plus 1. Each expected line ends in its newline, so text
    // added after the interval would fail as well as a changed digit.
    for (std::size_t s = 0; s < 2; ++s) {
        const std::string line = "  S0" + std::to_string(s + 1) + "  " +
                                 printed("%.6g", fractions[s]["estimate"].get<double>()) + " (" +
                                 printed("%.6g", fractions[s]["likelihood_interval"][0]) + " to " +
                                 printed("%.6g", fractions[s]["likelihood_interval"][1]) + ")\n";
        EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;
    }
    const std::string ratio_line = "    ratio S01 / S02 " + printed("%.6g", f1 / f2) +
                                   " (95% likelihood interval " + printed("%.6g", lo) + " to " +
                                   printed("%.6g", hi) + ")\n";
    EXPECT_NE(text.out.find(ratio_line), std::string::npos) << ratio_line << text.out;
    EXPECT_NE(text.out.find("    difference S01 - S02 "), std::string::npos);

    // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
    // string literal. Afterwards the array holds the directory's real path.
    char directory[] = "/tmp/mutfreq_compare_XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string report = std::string(directory) + "/comparison.html";
    arguments.insert(arguments.end(), {"--report", report});
    ASSERT_EQ(run_mutfreq_args(arguments).exit_code, 0);
    std::ifstream in(report);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function. The report is read into memory here because its directory is
    // removed on the next line.
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::system(("rm -rf '" + std::string(directory) + "'").c_str());
    // The report's figures have 4 significant digits.
    const std::string ratio_cell = "<td>" + printed("%#.4g", f1 / f2) + "</td><td>[" +
                                   printed("%#.4g", lo) + ", " + printed("%#.4g", hi) + "]</td>";
    EXPECT_NE(html.find(ratio_cell), std::string::npos) << ratio_cell;
    EXPECT_NE(html.find("<td class=\"text\">S02</td><td>" + printed("%#.4g", f2) + "</td><td>[" +
                        printed("%#.4g", fractions[1]["likelihood_interval"][0]) + ", " +
                        printed("%#.4g", fractions[1]["likelihood_interval"][1]) + "]</td>"),
              std::string::npos);
}

// S01 against S03 (no mutant seen) with 99 draws: no draw is as extreme, so the p-values for
// "different" and "S01 > S03" are the floor 1/100, written as bounds; the ratio has no estimate and
// no upper end. Without calibration no p-value is a bound.
TEST(CompareMeasuresProgram, FloorIsABoundAndOneSidedPValuesNameTheirHypothesis) {
    const std::vector<std::string> pick = {"--subjects", "S01,S03", "--simulations", "99",
                                           SUBJECTS};
    const nlohmann::json got = json_of(pick);
    const nlohmann::json &pair = got["pairs"][0];
    EXPECT_EQ(pair["p_two_sided"], 0.01);
    EXPECT_EQ(pair["p_two_sided_bound"], "upper");
    // Only one pair is compared, so Holm's adjustment multiplies by 1 and the adjusted p-value is
    // the same bound. The opposite hypothesis, S01 < S03, is met by draws as extreme as the data,
    // so its p-value is an ordinary estimate and no bound.
    EXPECT_EQ(pair["p_two_sided_holm_bound"], "upper");
    EXPECT_EQ(pair["p_first_greater_bound"], "upper");
    EXPECT_EQ(pair["p_first_less_bound"], "none");
    EXPECT_EQ(got["equality"]["p_bound"], "upper");
    // S03's fraction is 0, so the quotient has no value and the ratio can grow without limit. The
    // data still bound it from below, and that end lies above 1.
    EXPECT_TRUE(pair["ratio"]["estimate"].is_null());
    EXPECT_GT(pair["ratio"]["likelihood_interval"][0].get<double>(), 1.0);
    EXPECT_TRUE(pair["ratio"]["likelihood_interval"][1].is_null());

    std::vector<std::string> arguments = {"compare"};
    arguments.insert(arguments.end(), pick.begin(), pick.end());
    const program_run text = run_mutfreq_args(arguments);
    ASSERT_EQ(text.exit_code, 0) << text.err;
    // In the texts sought, a bound is written with <= and the plain p-value for S01 < S03 with =.
    // The figure in brackets is the Holm-adjusted one.
    for (const char *shown :
         {"on 1 df, p <= 0.01; chi-square", "two-sided p <= 0.01 (<= 0.01)",
          "p for S01 > S03 <= 0.01 (<= 0.01)", "p for S01 < S03 = ",
          "ratio S01 / S03 no estimate (95% likelihood interval ", " to unbounded)"}) {
        EXPECT_NE(text.out.find(shown), std::string::npos) << shown << "\n" << text.out;
    }
    // No standard error beside a bound, and no "greater p" that reads as a probability.
    EXPECT_EQ(text.out.find("0.01 +-"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("greater p"), std::string::npos) << text.out;

    // Rebuilds the list in three steps: "compare" is overwritten by --format, tsv goes in after
    // it, and compare returns to the front. The result is compare --format tsv --subjects S01,S03
    // and the rest as before.
    arguments[0] = "--format";
    arguments.insert(arguments.begin() + 1, "tsv");
    arguments.insert(arguments.begin(), "compare");
    const program_run tsv = run_mutfreq_args(arguments);
    ASSERT_EQ(tsv.exit_code, 0) << tsv.err;
    const auto rows = table_of(tsv.out, '\t');
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("p_two_sided_bound"), "upper");
    EXPECT_EQ(rows[1].at("p_first_greater_bound"), "upper");
    EXPECT_EQ(rows[1].at("p_first_less_bound"), "none");
    // The two cells differ in meaning though JSON has null for both: the ratio is NA because it
    // has no value, the upper end is Inf because it is unbounded.
    EXPECT_EQ(rows[1].at("ratio"), "NA");
    EXPECT_EQ(rows[1].at("ratio_upper"), "Inf");

    // The report writes the bound with its sign, and the open end of the ratio.
    char directory[] = "/tmp/mutfreq_compare_XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string report = std::string(directory) + "/floor.html";
    ASSERT_EQ(run_mutfreq_args({"compare", "--subjects", "S01,S03", "--simulations", "99",
                                "--report", report, SUBJECTS})
                  .exit_code,
              0);
    std::ifstream in(report);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::system(("rm -rf '" + std::string(directory) + "'").c_str());
    // The one-sided cell names its direction with A and B instead of the subjects' names, and the
    // > is escaped as HTML requires.
    EXPECT_NE(html.find("<td>≤ 0.01</td><td>≤ 0.01 (A &gt; B)</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>no estimate</td><td>["), std::string::npos);
    EXPECT_NE(html.find(", ∞)</td>"), std::string::npos);

    const nlohmann::json plain = json_of({"--subjects", "S01,S03", "--simulations", "0", SUBJECTS});
    EXPECT_EQ(plain["pairs"][0]["p_two_sided_bound"], "none");
}

// With --measure the fractions are the share compared, as analyse's spectrum gives it: S01's
// larger lineage (98) has no mutant, so its ratio to S02 is 0 with the lower end 0.
TEST(CompareMeasuresProgram, MeasuredShareIsTheSpectrumsFigure) {
    const nlohmann::json got = json_of({"--subjects", "S01,S02", "--measure", "lineage",
                                        "--lineage", "larger", "--simulations", "0", SUBJECTS});
    const program_run analysed =
        run_mutfreq_args({"analyse", "--format", "json", "-q", "--replicates", "10", SUBJECTS});
    ASSERT_EQ(analysed.exit_code, 0) << analysed.err;
    // Kept as a value and not a reference: the parsed document is a temporary that is gone after
    // this statement, and a reference into it would dangle. Entry 0 is S01 and lineages[1] its
    // larger lineage.
    const nlohmann::json lineage =
        nlohmann::json::parse(analysed.out)[0]["spectrum"]["lineages"][1]["fraction"];
    EXPECT_EQ(got["fractions"][0]["estimate"], lineage["estimate"]);
    EXPECT_EQ(got["fractions"][0]["likelihood_interval"], lineage["likelihood_interval"]);
    const nlohmann::json &ratio = got["pairs"][0]["ratio"];
    // A zero on top gives a real estimate of 0, unlike the zero below the line in the S01 against
    // S03 case, which gives none. The upper end stays above 0, since seeing no mutant does not
    // rule out a small share.
    EXPECT_EQ(ratio["estimate"], 0.0);
    EXPECT_EQ(ratio["likelihood_interval"][0], 0.0);
    EXPECT_GT(ratio["likelihood_interval"][1].get<double>(), 0.0);
}

// A file in a fresh directory of its own, removed with it.
struct scratch_directory {
    // Empty when the directory could not be made, so a test must assert that it is not empty
    // before it calls write().
    std::string path;
    scratch_directory() {
        char name[] = "/tmp/mutfreq_compare_XXXXXX";
        const char *made = mkdtemp(name);
        path = made ? made : "";
    }
    // Runs also when an ASSERT leaves the test early, so the files go in that case too. Without
    // the guard a failed creation would lead to a removal of an empty path. The object should not
    // be copied, as the first copy to die would remove the directory under the other.
    ~scratch_directory() {
        if (!path.empty()) {
            std::system(("rm -rf '" + path + "'").c_str());
        }
    }
    std::string write(const std::string &name, const std::string &text) const {
        // Binary mode keeps the line ends exactly as given, which the tests with \r\n rely on. The
        // stream is a temporary and closes at the end of this statement, so the text is on disk
        // before the path is returned.
        std::ofstream(path + "/" + name, std::ios::binary) << text;
        return path + "/" + name;
    }
};

TEST(CompareMeasuresProgram, SubjectsWithCommasByQuotingRepetitionOrFile) {
    const scratch_directory dir;
    ASSERT_FALSE(dir.path.empty());
    // Holds three things a list file must cope with: a comma that is part of a name and needs no
    // quotes, a carriage return that must not become part of it, and a blank line that is skipped.
    const std::string names = dir.write("names.txt", "Smith, J.\r\n\nS01\n");
    struct row {
        std::vector<std::string> arguments;
        std::vector<std::string> subjects;
    };
    // The quotes in the first two rows are characters of the argument itself, and they keep the
    // comma from splitting the name. The expected subjects follow the order given, not the
    // input's, as S03 before Smith, J. shows; in the last row the file's names come after the one
    // from --subjects.
    const std::vector<row> rows = {
        {{"--subjects", "\"Smith, J.\",S01"}, {"Smith, J.", "S01"}},
        {{"--subjects", "S03", "--subjects", "\"Smith, J.\""}, {"S03", "Smith, J."}},
        {{"--subjects-file", names}, {"Smith, J.", "S01"}},
        {{"--subjects", "S02", "--subjects-file", names}, {"S02", "Smith, J.", "S01"}},
    };
    for (const row &r : rows) {
        std::vector<std::string> arguments = r.arguments;
        arguments.insert(arguments.end(), {"--simulations", "0", SUBJECTS});
        const nlohmann::json got = json_of(arguments);
        // Compares whole arrays, so the order counts as well as the names.
        EXPECT_EQ(got["subjects"], nlohmann::json(r.subjects)) << r.arguments[1];
        EXPECT_EQ(got["fractions"].size(), r.subjects.size());
    }
}

// A list that is badly written exits with 2. One that reads well but does not fit the input, or a
// list file that cannot be used, exits with 1, and for a file the message starts with its path
// and, where one line is to blame, that line's number.
TEST(CompareMeasuresProgram, SubjectListErrorsNamePlaceAndCountRight) {
    const scratch_directory dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string unknown = dir.write("unknown.txt", "S01\nNobody\n");
    const std::string twice = dir.write("twice.txt", "S01\r\nS01\r\n");
    const std::string blank = dir.write("blank.txt", "\n\n");
    struct bad {
        std::vector<std::string> arguments;
        int exit_code;
        std::string message; // part of stderr
    };
    // Places are counted from 1. In "S01"x the quotes and name take characters 1 to 5, so the
    // stray x is character 6; in S01,,S02 the empty name is the second. The last case hands over a
    // directory, which Linux lets a program open but not read as a file, so a check of the opening
    // alone would not catch it.
    const std::vector<bad> cases = {
        {{"--subjects", "\"Smith, J.,S01"}, 2, "the quote at character 1 is not closed"},
        {{"--subjects", "S01,,S02"}, 2, "an empty name (name 2)"},
        {{"--subjects", "S01,"}, 2, "an empty name after the last comma"},
        {{"--subjects", "\"S01\"x,S02"}, 2, "followed by a comma or the end (character 6)"},
        {{"--subjects", "S01"}, 1, "at least 2 subjects, and 1 of the input's 5 subjects"},
        {{"--subjects", "S01,Nobody"}, 1, "mutfreq: no subject Nobody in the input (5 subjects)"},
        {{"--subjects-file", unknown}, 1, unknown + ":2: no subject Nobody in the input"},
        {{"--subjects-file", twice}, 1, twice + ":2: names S01 twice"},
        {{"--subjects-file", blank}, 1, blank + ": names no subject"},
        {{"--subjects-file", dir.path + "/absent.txt"}, 1, "absent.txt: cannot be read"},
        {{"--subjects-file", dir.path}, 1, dir.path + ": cannot be read"},
    };
    // The input file goes last and is valid in each case, so the refusal can only come from the
    // subject list. Standard output must stay empty, since a caller could otherwise take part of a
    // table for a result.
    for (const bad &c : cases) {
        std::vector<std::string> arguments = {"compare", "--simulations", "0"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back(SUBJECTS);
        const program_run run = run_mutfreq_args(arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.message << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << ": " << run.err;
    }
    // The four numbers' form takes no subject list.
    const program_run numbers =
        run_mutfreq_args({"compare", "--subjects-file", unknown, "0.1", "0.03", "0.2", "0.04"});
    EXPECT_EQ(numbers.exit_code, 2) << numbers.err;
}

} // namespace
} // namespace mutfreq::test
