// The report of `mutfreq analyse --samples` on trace files: a synthetic plate of .fsa files (the
// trace tests' writer), its sheet in another order than the plate, one sample whose size standard
// is missing and one with a fragment of it missing. The traces section draws every well in plate
// order with each called and dropped peak marked, and the two flagged standards.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "report/report_checks.hpp"
#include "support/run_program.hpp"
#include "traces/trace_fixtures.hpp"

namespace mutfreq {
namespace {

struct plate_well {
    std::string well;
    std::vector<double> alleles; // each written with its stutter one repeat below
    bool no_standard = false;
    bool fragment_missing = false;
};

TEST(TraceReport, SyntheticPlateDrawsEveryWellInPlateOrder) {
    // The sheet's order; plate order is A1 A2 A3 B1 B2 B3.
    const std::vector<plate_well> wells = {
        {"B2", {100, 104}}, {"A1", {100}}, {"A3", {104, 108}},
        {"B1", {}, true},   {"A2", {104}}, {"B3", {100}, false, true},
    };
    const test::scratch_directory dir;
    std::string sheet = "sample,subject,run,ge,progenitors,position\n";
    std::vector<std::string> arguments = {"analyse",       "-q",
                                          "--replicates",  "50",
                                          "--report",      (dir.path() / "r.html").string(),
                                          "--samples",     (dir.path() / "sheet.csv").string(),
                                          "--repeat-unit", "4"};
    int marks = 0;
    for (const plate_well &w : wells) {
        trace_test::synthetic_trace synthetic;
        synthetic.sample_name = "R1_" + w.well;
        synthetic.well = w.well;
        synthetic.scans = 8500;
        for (const double size : w.alleles) {
            synthetic.alleles.push_back({size - 4, 300});
            synthetic.alleles.push_back({size, 3000});
        }
        if (w.no_standard) {
            synthetic.standard_sizes.clear();
        } else {
            // One mark per peak: a stutter that falls on an allele one repeat below is that peak.
            std::set<double> peaks;
            for (const double size : w.alleles) {
                peaks.insert({size - 4, size});
            }
            marks += static_cast<int>(peaks.size());
        }
        if (w.fragment_missing) {
            synthetic.standard_sizes.erase(synthetic.standard_sizes.begin() + 6);
        }
        const auto file = dir.path() / (synthetic.sample_name + ".fsa");
        std::ofstream(file, std::ios::binary) << trace_test::trace_bytes(synthetic);
        arguments.push_back(file.string());
        sheet += synthetic.sample_name + ",S1,R1,1,100/104," + w.well + "\n";
    }
    std::ofstream(dir.path() / "sheet.csv") << sheet;

    const test::program_run run = test::run_mutfreq_args(arguments);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto summary = test::report_check("markup", dir.path() / "r.html");
    if (!summary) {
        SKIP_OR_FAIL("python3 not found: the report's markup is not parsed here");
    }
    ASSERT_TRUE((*summary)["well_formed"].get<bool>()) << summary->value("error", "");
    EXPECT_TRUE((*summary)["bad_geometry"].empty()) << (*summary)["bad_geometry"].dump();

    std::vector<std::pair<std::string, int>> figures;
    for (const auto &svg : (*summary)["svgs"]) {
        const std::string title = svg["title"];
        if (title.starts_with("Traces") || title.starts_with("Size standard")) {
            figures.emplace_back(title, svg["points"].get<int>());
        }
    }
    // Every allele and its stutter marked (A3's and B2's stutter lie on their shorter allele); the
    // standards: B1's with nothing matched, B3's with its 14 fragments in the trace and in the fit.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Traces of run R1", marks},
        {"Size standard of B1 R1_B1", 0},
        {"Size standard of B3 R1_B3", 14 + 14}};
    EXPECT_EQ(figures, expected);

    std::ifstream in(dir.path() / "r.html");
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t begin = html.find("id=\"traces-1-title\"");
    ASSERT_NE(begin, std::string::npos);
    std::size_t at = begin;
    for (const char *tile :
         {"A1 R1_A1", "A2 R1_A2", "A3 R1_A3", "B1 R1_B1", "B2 R1_B2", "B3 R1_B3"}) {
        const std::size_t found = html.find(std::string("<g><title>") + tile, at);
        EXPECT_NE(found, std::string::npos) << tile << " after " << at;
        at = found == std::string::npos ? at : found;
    }
    // The methods paragraph says the wells were read from trace files and how they were sized.
    const std::size_t methods = html.find("<section class=\"methods\"");
    ASSERT_NE(methods, std::string::npos);
    for (const char *said :
         {"from the trace files, sized against each file's own size standard",
          "local Southern method (Elder &amp; Southern 1983)", "whole repeats of 4 bp"}) {
        EXPECT_NE(html.find(said, methods), std::string::npos) << said;
    }
    const std::string text = (*summary)["text"];
    for (const char *shown : {"size standard not found", "1 of 15 fragments not matched",
                              "allele 100 (progenitor)", "allele 108 (mutant)", "stutter"}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    }
}

} // namespace
} // namespace mutfreq
