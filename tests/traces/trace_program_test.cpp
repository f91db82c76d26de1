// Whole-program runs on trace files: a synthetic plate of .fsa files counted by `mutfreq count`
// gives the true counts, directly and through the export `mutfreq peaks` writes; a failed sample
// is named and left out (an error with --require-all); the sheet finds samples by the name stored
// in the file and takes their wells from it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "traces/trace_fixtures.hpp"

namespace mutfreq::test {
namespace {

// One well of the plate: its alleles (each a peak, with a stutter peak one repeat below at a
// tenth of its height), its ge (0: blank).
struct well {
    const char *sample;
    std::vector<double> alleles;
    double ge = 10;
};

// The count table's data row of the subject, without its '#' lines and header.
std::string count_row(const std::string &table) {
    std::istringstream lines(table);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] != '#') {
            rows.push_back(line);
        }
    }
    return rows.size() == 2 ? rows[0] + "\n" + rows[1] : table;
}

class TracePlateTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = temporary_directory("traces");
        // 96 and 108 are mutants (one repeat off the progenitors 100 and 104).
        const std::vector<well> wells = {
            {"R1_A01", {100}}, {"R1_A02", {104}}, {"R1_A03", {100, 104}}, {"R1_A04", {}},
            {"R1_A05", {96}},  {"R1_A06", {100}}, {"R1_A07", {104, 108}}, {"R1_A08", {}},
            {"R1_A09", {100}}, {"R1_A10", {104}}, {"R1_A11", {100, 104}}, {"R1_A12", {}, 0},
        };
        std::string sheet = "sample,subject,run,ge,progenitors\n";
        for (std::size_t w = 0; w < wells.size(); ++w) {
            trace_test::synthetic_trace synthetic;
            for (const double size : wells[w].alleles) {
                synthetic.alleles.push_back({size - 4, 300});
                synthetic.alleles.push_back({size, 3000});
            }
            synthetic.scans = 8500;
            synthetic.well = "A" + std::to_string(w + 1);
            // One file named otherwise: the sheet finds it by the sample name stored in it.
            std::string file = std::string(wells[w].sample) + ".fsa";
            synthetic.sample_name = wells[w].sample;
            if (w == 4) {
                file = "renamed.fsa";
            }
            write_file(dir + "/" + file, trace_test::trace_bytes(synthetic));
            files.push_back(dir + "/" + file);
            sheet += std::string(wells[w].sample) + ",S1,R1," + (wells[w].ge == 0 ? "0" : "10") +
                     ",100/104\n";
        }
        // A well whose size standard did not run.
        trace_test::synthetic_trace failed;
        failed.alleles = {{100, 3000}};
        failed.standard_sizes = {};
        failed.scans = 8500;
        failed.well = "B1";
        write_file(dir + "/R1_B01.fsa", trace_test::trace_bytes(failed));
        failed_file = dir + "/R1_B01.fsa";
        sheet += "R1_B01,S1,R1,10,100/104\n";
        write_file(dir + "/sheet.csv", sheet);
    }

    std::vector<std::string> count_arguments(const std::vector<std::string> &inputs) const {
        std::vector<std::string> args = {"count",         "--samples",   dir + "/sheet.csv",
                                         "--repeat-unit", "4",           "--dye",
                                         "6-FAM",         "--wells-out", dir + "/wells.csv"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        return args;
    }

    std::string dir;
    std::vector<std::string> files;
    std::string failed_file;
};

// 11 non-blank wells: 100 in 5 (A01 A03 A06 A09 A11), 104 in 5 (A02 A03 A07 A10 A11), 96 and 108
// in one each; the stutter peaks dropped; R1_B01 left out.
const std::string TRUE_COUNTS =
    "subject,progenitors,ge,wells,96,100,104,108\nS1,100/104,10,11,1,5,5,1";

TEST_F(TracePlateTest, CountGivesTheTrueCountsFromTracesAndFromTheirExport) {
    std::vector<std::string> all = files;
    all.push_back(failed_file);
    const program_run direct = run_mutfreq_args(count_arguments(all));
    ASSERT_EQ(direct.exit_code, 0) << direct.err;
    EXPECT_EQ(count_row(direct.out), TRUE_COUNTS) << direct.out;
    EXPECT_NE(direct.err.find("sample R1_B01 was left out: size standard not found"),
              std::string::npos)
        << direct.err;
    // The wells come from the files' TUBE tags where the sheet gives none.
    const std::string wells = file_contents(dir + "/wells.csv");
    EXPECT_NE(wells.find("R1_A05,S1,R1,A5,10,no,96,mutant"), std::string::npos) << wells;

    // Through `mutfreq peaks`: the export and the QC table.
    const std::string exported = dir + "/export.txt";
    std::vector<std::string> peaks_args = {"peaks", "--dye",        "B", "-o", exported,
                                           "--qc",  dir + "/qc.tsv"};
    peaks_args.insert(peaks_args.end(), files.begin(), files.end());
    const program_run peaks = run_mutfreq_args(peaks_args);
    ASSERT_EQ(peaks.exit_code, 0) << peaks.err;
    const std::string table = file_contents(exported);
    EXPECT_EQ(table.rfind("Dye/Sample Peak\tSample File Name\tMarker\tAllele\tSize\tHeight\tArea\t"
                          "Data Point\t\n",
                          0),
              0u);
    EXPECT_NE(table.find("O,15*\tR1_A01.fsa\t"), std::string::npos);
    EXPECT_NE(table.find("B,2\tR1_A01.fsa\t\t\t100.00\t3000\t"), std::string::npos) << table;
    const std::string qc = file_contents(dir + "/qc.tsv");
    EXPECT_NE(qc.find("R1_A01.fsa\tR1_A01\tA1\tGS500LIZ\t15\t15\t"), std::string::npos) << qc;
    // The export names the renamed file by its file name, which the sheet lacks: count it as
    // R1_A05 through a sheet that names it so (and without the failed well, not exported).
    std::string sheet = file_contents(dir + "/sheet.csv");
    sheet.replace(sheet.find("R1_A05,"), 7, "renamed,");
    sheet.erase(sheet.find("R1_B01,"));
    write_file(dir + "/sheet.csv", sheet);
    const program_run read_back = run_mutfreq_args(count_arguments({exported}));
    ASSERT_EQ(read_back.exit_code, 0) << read_back.err;
    EXPECT_EQ(count_row(read_back.out), TRUE_COUNTS) << read_back.out;
}

TEST_F(TracePlateTest, FailedSamplesAndBadFilesAreErrorsWhereAsked) {
    struct row {
        const char *what;
        std::vector<std::string> args;
        const char *message;
        int exit_code;
    };
    const row rows[] = {
        {"a failed sample with --require-all",
         {"count", "--samples", dir + "/sheet.csv", "--repeat-unit", "4", "--require-all",
          failed_file},
         "R1_B01.fsa: size standard not found",
         1},
        {"peaks with --require-all",
         {"peaks", "--require-all", failed_file},
         "R1_B01.fsa: the sample failed: size standard not found",
         1},
        {"a dye the file lacks",
         {"peaks", "--dye", "ROX", files[0]},
         "has no channel of dye 'ROX'",
         1},
        {"a truncated trace", {"peaks", dir + "/cut.fsa"}, "cut.fsa: is truncated", 1},
        {"an unknown sizing", {"peaks", "--sizing", "linear", files[0]}, "--sizing", 2},
    };
    write_file(dir + "/cut.fsa", file_contents(files[0]).substr(0, 2000));
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const program_run run = run_mutfreq_args(r.args);
        EXPECT_EQ(run.exit_code, r.exit_code);
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

} // namespace
} // namespace mutfreq::test
