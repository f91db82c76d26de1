// Whole-program runs of `mutfreq count` and `mutfreq analyse --samples` on inputs as labs have
// them: a free sizing tool's export of the example plates (the counts of the original export), the
// dye that must be picked, an export without heights, samples of the sheet in no peak table, a
// semicolon sheet with decimal commas and plates of its own, and file names that try to forge a
// line of mutfreq's own on standard error.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.hpp"

namespace mutfreq::test {
namespace {

const std::string EXAMPLES = EXAMPLES_DIR;
const std::string SHEET = EXAMPLES + "/peaks_sheet.csv";
const std::string EXPORT = EXAMPLES + "/peaks_export.txt";
const std::string FREE_EXPORT = EXAMPLES + "/peaks_free_export.csv";

// The count table without its '#' lines (which name the inputs and the options).
std::string counts_of(const std::string &table) {
    std::istringstream lines(table);
    std::string counts;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("#")) {
            counts += line + "\n";
        }
    }
    return counts;
}

TEST(CountInputsProgram, FreeToolExportGivesTheCountsOfTheOriginal) {
    const program_run original = run_mutfreq_args(
        {"count", "-q", "--samples", SHEET, "--marker", "D5S1", "--repeat-unit", "4", EXPORT});
    ASSERT_EQ(original.exit_code, 0) << original.err;
    for (const char *dye : {"B", "blue", "6-FAM"}) {
        const program_run free = run_mutfreq_args(
            {"count", "-q", "--samples", SHEET, "--dye", dye, "--repeat-unit", "4", FREE_EXPORT});
        ASSERT_EQ(free.exit_code, 0) << free.err;
        EXPECT_EQ(counts_of(free.out), counts_of(original.out)) << dye;
        EXPECT_NE(free.out.find("# options --dye B --repeat-unit 4"), std::string::npos);
    }
    EXPECT_EQ(counts_of(original.out), counts_of(file_contents(EXAMPLES + "/peaks_truth.csv")));

    const program_run unpicked =
        run_mutfreq_args({"count", "--samples", SHEET, "--repeat-unit", "4", FREE_EXPORT});
    EXPECT_EQ(unpicked.exit_code, 1);
    EXPECT_EQ(unpicked.out, "");
    EXPECT_EQ(unpicked.err, FREE_EXPORT + ":2: the peak tables hold peaks of the dyes B (blue), G "
                                          "(green) and no marker column tells them apart: pick "
                                          "the marker's dye with --dye\n");
    const program_run unknown = run_mutfreq_args(
        {"count", "--samples", SHEET, "--dye", "purple", "--repeat-unit", "4", FREE_EXPORT});
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_NE(unknown.err.find("is not a dye: give one of B, blue, 6-FAM, FAM; G, green"),
              std::string::npos)
        << unknown.err;
    // The same through analyse.
    const program_run analysed =
        run_mutfreq_args({"analyse", "-q", "--format", "tsv", "--samples", SHEET, "--dye", "B",
                          "--repeat-unit", "4", FREE_EXPORT});
    const program_run analysed_original =
        run_mutfreq_args({"analyse", "-q", "--format", "tsv", "--samples", SHEET, "--marker",
                          "D5S1", "--repeat-unit", "4", EXPORT});
    ASSERT_EQ(analysed.exit_code, 0) << analysed.err;
    EXPECT_EQ(analysed.out, analysed_original.out);
}

// What was silent: an export without heights, and samples of the sheet that no peak table names.
TEST(CountInputsProgram, MissingHeightsAndMissingSamplesAreSaid) {
    const std::string dir = temporary_directory("inputs");
    std::string without_heights;
    std::istringstream lines(file_contents(EXPORT));
    for (std::string line; std::getline(lines, line);) {
        // Sample File Name, Marker, Allele, Dye/Sample Peak, Size; Height and Area left out.
        std::size_t cut = 0;
        for (int field = 0; field < 5; ++field) {
            cut = line.find('\t', cut) + 1;
        }
        without_heights += line.substr(0, cut) + "\n";
    }
    write_file(dir + "/no_heights.txt", without_heights);
    const std::vector<std::string> calling = {
        "count", "--samples",     SHEET, "--marker",
        "D5S1",  "--repeat-unit", "4",   dir + "/no_heights.txt"};
    const program_run refused = run_mutfreq_args(calling);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, dir +
                               "/no_heights.txt:1: the peak table has no height column ('Height'): "
                               "without heights no height threshold and no stutter rule can be "
                               "applied; give --no-heights to count every peak as it stands\n");
    std::vector<std::string> allowed = calling;
    allowed.insert(allowed.begin() + 1, {"-q", "--no-heights"});
    const program_run counted = run_mutfreq_args(allowed);
    EXPECT_EQ(counted.exit_code, 0) << counted.err;
    EXPECT_NE(counted.err.find("no_heights.txt: warning: 357 peaks have no height (--no-heights): "
                               "no height threshold and no stutter rule could be applied"),
              std::string::npos)
        << counted.err;
    EXPECT_NE(counted.out.find("# " + dir + "/no_heights.txt: warning: 357 peaks have no height"),
              std::string::npos);

    // Twelve samples of the sheet in no peak table: the export without R2's plate H row.
    std::string part;
    std::istringstream rows(file_contents(EXPORT));
    for (std::string line; std::getline(rows, line);) {
        if (!line.starts_with("R2_H")) {
            part += line + "\n";
        }
    }
    write_file(dir + "/part.txt", part);
    const std::vector<std::string> part_calling = {"--samples",     SHEET, "--marker",       "D5S1",
                                                   "--repeat-unit", "4",   dir + "/part.txt"};
    const std::string warning =
        SHEET + ":183: warning: 12 samples of the sheet are in no peak table (not even with a "
                "size-standard peak): 'R2_H01', 'R2_H02', 'R2_H03', 'R2_H04', 'R2_H05' and 7 "
                "more; counted as wells without an allele (--require-all refuses them)\n";
    for (const char *command : {"count", "analyse"}) {
        std::vector<std::string> run = part_calling;
        run.insert(run.begin(), {command, "-q"});
        const program_run warned = run_mutfreq_args(run);
        EXPECT_EQ(warned.exit_code, 0) << warned.err;
        EXPECT_EQ(warned.err, warning) << command;
        run.push_back("--require-all");
        const program_run required = run_mutfreq_args(run);
        EXPECT_EQ(required.exit_code, 1) << command;
        EXPECT_NE(required.err.find(SHEET + ":183: sample 'R2_H01' is in no peak table"),
                  std::string::npos)
            << required.err;
    }
}

// A sheet of a semicolon locale (decimal commas) whose runs are numbered 1, 2 per subject on
// plates of their own: the same counts as the example's sheet.
TEST(CountInputsProgram, SemicolonSheetWithPlatesOfTheirOwn) {
    const std::string dir = temporary_directory("inputs");
    std::string sheet = "sample;subject;run;plate;ge;progenitors;position\n";
    std::istringstream lines(file_contents(SHEET));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("#") || line.starts_with("sample")) {
            continue;
        }
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) {
            cells.push_back(cell);
        }
        cells.resize(6);
        // Run R1 -> 1 on plate "<subject> a", R2 -> 2 on "<subject> b"; ge 0.75 -> 0,75.
        const std::string run = cells[2] == "R1" ? "1" : "2";
        const std::string plate = cells[1] + (run == "1" ? " a" : " b");
        std::string ge = cells[3];
        if (ge.find('.') != std::string::npos) {
            ge[ge.find('.')] = ',';
        }
        sheet += cells[0] + ";" + cells[1] + ";" + run + ";" + plate + ";" + ge + ";" + cells[4] +
                 ";" + cells[5] + "\n";
    }
    write_file(dir + "/sheet.csv", sheet);
    const program_run original = run_mutfreq_args(
        {"count", "-q", "--samples", SHEET, "--marker", "D5S1", "--repeat-unit", "4", EXPORT});
    for (const char *delimiter : {"auto", "semicolon"}) {
        const program_run run = run_mutfreq_args({"count", "-q", "--delimiter", delimiter,
                                                  "--samples", dir + "/sheet.csv", "--marker",
                                                  "D5S1", "--repeat-unit", "4", EXPORT});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out.substr(run.out.find("\nsubject")),
                  original.out.substr(original.out.find("\nsubject")));
    }
    const program_run forced =
        run_mutfreq_args({"count", "--delimiter", "comma", "--samples", dir + "/sheet.csv",
                          "--marker", "D5S1", "--repeat-unit", "4", EXPORT});
    EXPECT_EQ(forced.exit_code, 1);
    EXPECT_NE(forced.err.find("a semicolon-separated file needs --delimiter semicolon"),
              std::string::npos);
}

// A peak table named with a line end, ESC sequences and a bidi override: every line of standard
// error and every '#' line of the table stays one line with nothing left to act on a terminal.
TEST(CountInputsProgram, HostileFileNamesForgeNoLine) {
    const std::string dir = temporary_directory("inputs");
    const std::string name = "x\nmutfreq: forged \x1b[31m\xe2\x80\xae.txt";
    write_file(dir + "/" + name, file_contents(EXPORT));
    const program_run run = run_mutfreq_args(
        {"count", "--samples", SHEET, "--marker", "D5S1", "--repeat-unit", "4", name}, "", 0, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("x\\x0amutfreq: forged \\x1b[31m\\u202e.txt:290"), std::string::npos)
        << run.err;
    for (const std::string &text : {run.err, run.out}) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_FALSE(line.starts_with("mutfreq: forged")) << line;
            EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
            EXPECT_EQ(line.find("\xe2\x80\xae"), std::string::npos) << line;
        }
    }
}

} // namespace
} // namespace mutfreq::test
