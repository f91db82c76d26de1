// Whole-program runs of `mutfreq count` and `mutfreq analyse --samples` on the simulated peak-table
// export of examples/: the true counts reproduced, every count traced to its wells, the analysis of
// peak tables equal to that of their count table in every format, the report's plate maps, and
// the errors with their exit codes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/result_tables.hpp"
#include "output/well_check_format.hpp"
#include "support/capture.hpp"
#include "support/run_program.hpp"
#include "tables/sha256.hpp"
#include "tables/table_reader.hpp"

namespace mutfreq::test {
namespace {

// Builds command lines from one shared set of calling options, runs them through run_mutfreq_args
// and judges the exit code, the two output streams and the files written. Two of the tests compare
// results reached by separate routes: counts against the stored truth table and the per-well rows,
// and an analysis of the export against one of the count table written just before. The tests
// share the constants below and no other state; each first makes a temporary directory, from which
// the names of its output files are built.
const std::string EXAMPLES = EXAMPLES_DIR;
const std::string SHEET = EXAMPLES + "/peaks_sheet.csv";
const std::string EXPORT = EXAMPLES + "/peaks_export.txt";
// Goes between a subcommand and the export. The export holds two markers, D5S1 and D7S2, so a run
// without --marker ends with exit code 1, as the error cases below show.
const std::vector<std::string> CALLING = {"--samples", SHEET,           "--marker",
                                          "D5S1",      "--repeat-unit", "4"};

std::vector<std::string> arguments(std::vector<std::string> head,
                                   const std::vector<std::string> &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(CountProgram, ReproducesTheSimulatedCountsAndTracesEveryCount) {
    const std::string dir = temporary_directory("count");
    const program_run run = run_mutfreq_args(arguments(arguments({"count"}, CALLING), {EXPORT}));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The '#' lines name each input by its SHA-256, and the options.
    EXPECT_NE(
        run.out.find("# sample sheet " + SHEET + " sha256 " + sha256_hex(file_contents(SHEET))),
        std::string::npos);
    EXPECT_NE(
        run.out.find("# peak table " + EXPORT + " sha256 " + sha256_hex(file_contents(EXPORT))),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("# options --marker D5S1 --repeat-unit 4 --tolerance 1 --min-height 50 "
                           "--min-relative-height 0.1 --max-stutter-ratio 0.5\n"),
              std::string::npos);
    // Stutter dropped, off-ladder peaks left out and the contaminated blank are all reported.
    EXPECT_NE(run.err.find("173 stutter peaks"), std::string::npos);
    EXPECT_NE(run.err.find("note: stutter ranges"), std::string::npos);
    EXPECT_NE(run.err.find("4 off-ladder peaks"), std::string::npos);
    EXPECT_NE(run.err.find("warning: subject S01: 1 of 8 blank wells showed an allele (R2_B12)"),
              std::string::npos)
        << run.err;

    const table_input counted = read_table_text("count", run.out, read_options{});
    const table_input truth = read_table_files({EXAMPLES + "/peaks_truth.csv"}, read_options{});
    ASSERT_TRUE(counted.problems.empty());
    ASSERT_TRUE(truth.problems.empty());
    ASSERT_EQ(counted.subjects.size(), 2u);
    ASSERT_EQ(truth.subjects.size(), 2u);
    for (std::size_t s = 0; s < 2; ++s) {
        const data_set &a = counted.subjects[s];
        const data_set &b = truth.subjects[s];
        EXPECT_EQ(a.subject, b.subject);
        EXPECT_EQ(a.allele_size, b.allele_size);
        EXPECT_EQ(a.progenitor, b.progenitor);
        EXPECT_EQ(a.ge, b.ge);
        EXPECT_EQ(a.wells, b.wells);
        EXPECT_EQ(a.seen_count, b.seen_count) << a.subject;
    }

    // Every count is the number of rows of --wells-out calling that allele in a non-blank well.
    const std::string wells = dir + "/wells.tsv";
    const program_run traced = run_mutfreq_args(arguments(
        arguments({"count", "--format", "tsv", "-q", "--wells-out", wells}, CALLING), {EXPORT}));
    ASSERT_EQ(traced.exit_code, 0) << traced.err;
    EXPECT_EQ(traced.err, "");
    std::map<std::string, int> rows; // subject, ge, allele -> wells
    int none = 0;
    std::map<std::string, int> dropped; // reason -> peaks
    for (const std::string &line : test::lines_of(file_contents(wells))) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) {
            cells.push_back(cell);
        }
        if (cells.size() < 8 || cells[0] == "sample") {
            continue;
        }
        none += cells[7] == "none" ? 1 : 0;
        if (cells[6].empty() && cells[7] != "none") {
            ++dropped[cells[7]];
        }
        if (cells[5] == "no" && (cells[7] == "progenitor" || cells[7] == "mutant")) {
            ++rows[cells[1] + " " + cells[4] + " " + cells[6]];
        }
    }
    // Every peak dropped is listed with its reason, as many as the notes count.
    EXPECT_EQ(dropped, (std::map<std::string, int>{
                           {"below-min-height", 7}, {"off-ladder", 4}, {"stutter", 173}}));
    EXPECT_GT(none, 0);
    for (const data_set &subject : truth.subjects) {
        for (std::size_t a = 0; a < subject.allele_size.size(); ++a) {
            for (std::size_t r = 0; r < subject.ge.size(); ++r) {
                std::ostringstream ge;
                ge << subject.ge[r];
                EXPECT_EQ(rows[subject.subject + " " + ge.str() + " " +
                               std::to_string(subject.allele_size[a])],
                          subject.seen_count[a][r]);
            }
        }
    }
}

// The analysis of the peak tables is the analysis of their count table: every format reads the
// same, the per-well checks added (text and classic: lines after each subject, the checks'
// warnings among the subject's warnings in text; TSV and CSV: columns after the others; JSON: a
// key).
// The fields of a TSV or CSV line as written, quotes and escapes kept: a separator inside quotes
// does not split.
std::vector<std::string> fields_of(const std::string &line, char separator) {
    // Starts with one empty field, so an empty line gives one field and a separator at the end
    // gives an empty last one. With a comma, a,"b,c",d gives three fields: a, "b,c" and d.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (const char c : line) {
        if (c == separator && !quoted) {
            fields.emplace_back();
            continue;
        }
        // A doubled quote inside a quoted field flips the state twice and leaves it as it was, so
        // the escape needs no case of its own.
        quoted = c == '"' ? !quoted : quoted;
        fields.back() += c;
    }
    return fields;
}

TEST(CountProgram, AnalyseSamplesEqualsAnalyseOfTheCountTable) {
    const std::string dir = temporary_directory("count");
    const std::string table = dir + "/counts.csv";
    ASSERT_EQ(
        run_mutfreq_args(arguments(arguments({"count", "-q", "-o", table}, CALLING), {EXPORT}))
            .exit_code,
        0);
    for (const char *format : {"text", "classic", "tsv", "csv", "json"}) {
        SCOPED_TRACE(format);
        const std::vector<std::string> common = {"analyse", "-q",       "--replicates",
                                                 "200",     "--format", format};
        // The peak tables' --repeat-unit is the spectrum's too: the count table is analysed with
        // the same one.
        const program_run of_table =
            run_mutfreq_args(arguments(common, {"--repeat-unit", "4", table}));
        const program_run of_peaks =
            run_mutfreq_args(arguments(arguments(common, CALLING), {EXPORT}));
        ASSERT_EQ(of_table.exit_code, 0) << of_table.err;
        ASSERT_EQ(of_peaks.exit_code, 0) << of_peaks.err;
        const std::string name = format;
        if (name == "json") {
            nlohmann::json peaks = nlohmann::json::parse(of_peaks.out);
            ASSERT_EQ(peaks.size(), 2u);
            EXPECT_EQ(peaks[0]["well_checks"]["blank_wells"]["with_allele"], 1);
            EXPECT_EQ(peaks[1]["well_checks"]["blank_wells"]["with_allele"], 0);
            for (auto &subject : peaks) {
                subject.erase("well_checks");
            }
            EXPECT_EQ(peaks, nlohmann::json::parse(of_table.out));
        } else if (name == "tsv" || name == "csv") {
            // The same columns and cells, with the per-well checks' columns between the others
            // and the spectrum's.
            const char separator = name == "tsv" ? '\t' : ',';
            const std::vector<std::string> a = test::lines_of(of_table.out);
            const std::vector<std::string> b = test::lines_of(of_peaks.out);
            ASSERT_EQ(a.size(), b.size());
            const std::vector<std::string> checks = well_check_columns();
            const std::vector<std::string> header = fields_of(b[0], separator);
            const auto first = std::find(header.begin(), header.end(), checks.front());
            ASSERT_NE(first, header.end());
            const std::size_t at = static_cast<std::size_t>(first - header.begin());
            ASSERT_LE(at + checks.size(), header.size());
            EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(checks.size())),
                      checks);
            EXPECT_EQ(header.at(at - 1), "mutant_observations");
            EXPECT_EQ(header.at(at + checks.size()), "repeat_unit");
            for (std::size_t i = 0; i < a.size(); ++i) {
                std::vector<std::string> kept = fields_of(b[i], separator);
                ASSERT_EQ(kept.size(), header.size());
                kept.erase(kept.begin() + static_cast<long>(at),
                           kept.begin() + static_cast<long>(at + checks.size()));
                EXPECT_EQ(kept, fields_of(a[i], separator));
            }
        } else {
            std::string kept;
            std::string blank_warning;
            for (const std::string &line : test::lines_of(of_peaks.out)) {
                if (!line.starts_with("well checks")) {
                    kept += line + "\n";
                }
                if (line.starts_with("warning          1 of 8 blank wells showed an allele")) {
                    blank_warning = line;
                }
            }
            std::string expected = of_table.out;
            if (name == "text") {
                // The checks' warning of S01 stands with the analysis' warnings, in place of the
                // "warnings none" of the count table's analysis.
                const std::string none = "warnings         none\n";
                ASSERT_FALSE(blank_warning.empty()) << of_peaks.out;
                ASSERT_NE(expected.find(none), std::string::npos);
                expected.replace(expected.find(none), none.size(), blank_warning + "\n");
            } else {
                EXPECT_NE(of_peaks.out.find("well checks      warning: 1 of 8 blank wells"),
                          std::string::npos);
            }
            EXPECT_EQ(kept, expected);
            EXPECT_NE(of_peaks.out.find("well checks      blank wells: 1 of 8 with an allele"),
                      std::string::npos);
        }
    }
}

// Clustering with the sheet's progenitors names the bins of each run through them: the example
// gives the mutant fractions of the ladder binning (0.052 and 0.037), within what the two
// binnings may differ by (a mutant or two of a subject's 88 wells; here none).
TEST(CountProgram, BinWidthWithTheSheetsProgenitorsGivesTheLadderFractions) {
    const auto fractions = [](const std::vector<std::string> &binning) {
        const program_run run = run_mutfreq_args(arguments(
            arguments({"analyse", "-q", "--samples", SHEET, "--marker", "D5S1", "--format", "tsv"},
                      binning),
            {EXPORT}));
        EXPECT_EQ(run.exit_code, 0) << run.err;
        const std::vector<std::string> lines = test::lines_of(run.out);
        std::vector<double> values;
        if (lines.empty()) {
            return values;
        }
        const std::vector<std::string> header = fields_of(lines[0], '\t');
        const auto column = std::find(header.begin(), header.end(), "mutant_fraction");
        EXPECT_NE(column, header.end());
        for (std::size_t i = 1; i < lines.size() && column != header.end(); ++i) {
            values.push_back(std::stod(
                fields_of(lines[i], '\t').at(static_cast<std::size_t>(column - header.begin()))));
        }
        return values;
    };
    const std::vector<double> ladder = fractions({"--repeat-unit", "4"});
    ASSERT_EQ(ladder.size(), 2u);
    EXPECT_NEAR(ladder[0], 0.052, 0.0005);
    EXPECT_NEAR(ladder[1], 0.037, 0.0005);
    for (const char *width : {"2", "3"}) {
        SCOPED_TRACE(width);
        const std::vector<double> clustered = fractions({"--bin-width", width});
        ASSERT_EQ(clustered.size(), 2u);
        for (std::size_t s = 0; s < 2; ++s) {
            EXPECT_NEAR(clustered[s], ladder[s], 0.01);
        }
    }
}

TEST(CountProgram, ReportHasThePlateMapsAndTheChecks) {
    const std::string dir = temporary_directory("count");
    const std::string report = dir + "/report.html";
    const program_run run = run_mutfreq_args(
        arguments(arguments({"analyse", "-q", "--replicates", "100", "--report", report}, CALLING),
                  {EXPORT}));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string html = file_contents(report);
    EXPECT_NE(html.find("<section class=\"wells\" id=\"wells\">"), std::string::npos);
    EXPECT_NE(html.find("Plate map of run R1"), std::string::npos);
    EXPECT_NE(html.find("Plate map of run R2"), std::string::npos);
    EXPECT_NE(html.find("B12 R2_B12 (S01, blank): 94"), std::string::npos); // the contaminated one
    EXPECT_NE(html.find(sha256_hex(file_contents(EXPORT))), std::string::npos);
}

TEST(CountProgram, ErrorsAndExitCodes) {
    const std::string dir = temporary_directory("count");
    {
        std::ofstream(dir + "/peaks.txt") << "Sample File Name\tSize\tHeight\t\n"
                                             "R1_A01.fsa\t90.5\t2000\t\n"
                                             "stray.fsa\t90.5\t2000\t\n";
    }
    struct error_case {
        std::vector<std::string> arguments;
        int exit_code;
        std::string err; // the start of standard error
    };
    const error_case cases[] = {
        {{"count", "--samples", SHEET, "--repeat-unit", "4", dir + "/peaks.txt"},
         1,
         dir + "/peaks.txt:3: sample 'stray.fsa' is not in the sample sheet " + SHEET + "\n"},
        {{"count", "--samples", SHEET, "--marker", "D5S1", "--repeat-unit", "4", "--require-all",
          EXPORT},
         0,
         ""},
        {{"count", "--samples", SHEET, EXPORT},
         2,
         "mutfreq: give one of --repeat-unit N (bins at whole repeats) and --bin-width W"},
        {{"count", "--samples", SHEET, "--repeat-unit", "4", "--bin-width", "1", EXPORT},
         2,
         "mutfreq: give one of"},
        {{"count", "--samples", SHEET, "--repeat-unit", "4", EXPORT},
         1,
         EXPORT + ": the peak tables hold the markers 'D5S1', 'D7S2': pick one with --marker"},
        {{"analyse", "--marker", "D5S1", EXPORT},
         2,
         "mutfreq: the options of peak tables need --samples SHEET"},
        // Without --samples, --repeat-unit is the spectrum's alone.
        {{"analyse", "--repeat-unit", "4", EXAMPLES + "/subjects.csv"}, 0, ""},
        // Bins are one repeat apart: a tolerance of half a repeat would reach two of them.
        {{"count", "--samples", SHEET, "--marker", "D5S1", "--repeat-unit", "4", "--tolerance", "2",
          EXPORT},
         2,
         "mutfreq: --tolerance 2 is half a repeat or more (--repeat-unit 4): the bins of "
         "neighbouring alleles would overlap\n"},
        {{"count", "--samples", SHEET, "--marker", "D5S1", "--repeat-unit", "4", "--tolerance",
          "1.99", EXPORT},
         0,
         ""},
        {{"count", "--samples", SHEET, "--repeat-unit", "4", "--max-stutter-ratio", "1", EXPORT},
         2,
         "mutfreq: --max-stutter-ratio: must be a finite number in (0, 1), not '1'"},
        {{"count", "--samples", SHEET, "--repeat-unit", "4", "--max-stutter-ratio", "nan", EXPORT},
         2,
         "mutfreq: --max-stutter-ratio: must be a finite number in (0, 1), not 'nan'"},
        {{"count", "--samples", SHEET, "--repeat-unit", "4", "--max-stutter-ratio", "0", EXPORT},
         2,
         "mutfreq: --max-stutter-ratio: must be a finite number in (0, 1), not '0'"},
        {{"count", "--samples", SHEET, "--bin-width", "1", "--max-stutter-ratio", "0.3", EXPORT},
         2,
         "mutfreq: --max-stutter-ratio needs --repeat-unit"},
        {{"count", "--samples", dir + "/missing.csv", "--repeat-unit", "4", EXPORT},
         1,
         dir + "/missing.csv: cannot be read: No such file or directory"},
    };
    for (const error_case &c : cases) {
        const std::string output = dir + "/out.csv";
        std::vector<std::string> args = c.arguments;
        args.insert(args.begin() + 1, {"-o", output, "-q"});
        const program_run run = run_mutfreq_args(args);
        SCOPED_TRACE(c.err);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
        if (c.exit_code != 0) {
            EXPECT_EQ(file_contents(output), "") << "nothing written on failure";
        }
        std::remove(output.c_str());
    }
}

} // namespace
} // namespace mutfreq::test
