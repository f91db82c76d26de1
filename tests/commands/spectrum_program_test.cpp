// Whole-program runs of the mutation spectrum: `analyse` with --repeat-unit and --stutter-window in
// JSON, TSV and CSV, and `compare --measure`, with their usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/run_program.hpp"

namespace mutfreq::test {
namespace {

// Input for every run here except the four-number `compare` case. The sizes, counts and subject
// names expected below (S01, S02, S04 and "Smith, J.") come from its rows, so an edit to that CSV
// can break these tests without any change in the program.
const std::string SUBJECTS = std::string(EXAMPLES_DIR) + "/subjects.csv";

// Runs `analyse` on the example subjects with the extra options placed before the input path, and
// returns the parsed output. ASSERT cannot be used in a function that returns a value, so a
// nonzero exit is only recorded. Parsing still goes ahead and throws if the output is not JSON,
// which also fails the test.
nlohmann::json analyse_json(const std::vector<std::string> &extra) {
    std::vector<std::string> arguments = {"analyse", "--format",     "json",
                                          "-q",      "--replicates", "50"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(SUBJECTS);
    const program_run run = run_mutfreq_args(arguments);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return nlohmann::json::parse(run.out);
}

// Finds a subject by a linear search and returns a reference into `all`, not a copy, so the caller
// must keep the parsed document alive while it uses the result. An unknown name throws, which
// gtest reports as a failure of the running test.
const nlohmann::json &named(const nlohmann::json &all, const std::string &name) {
    for (const nlohmann::json &subject : all) {
        if (subject["subject"] == name) {
            return subject;
        }
    }
    throw std::runtime_error("no subject " + name);
}

TEST(SpectrumProgram, JsonNamesLineagesStutterAndEquidistant) {
    const nlohmann::json all = analyse_json({"--repeat-unit", "2", "--stutter-window", "-1:-1"});
    const char *figures[] = {"fraction",          "expansion_fraction", "contraction_fraction",
                             "expansion_share",   "mean_change",        "expansion_change",
                             "contraction_change"};
    for (const nlohmann::json &subject : all) {
        SCOPED_TRACE(subject["subject"].get<std::string>());
        const nlohmann::json &s = subject.at("spectrum");
        // The JSON library compares numbers by value across integer and floating types, so 2 and
        // 2.0 both pass.
        EXPECT_EQ(s.at("repeat_unit"), 2.0);
        EXPECT_EQ(s.at("stutter_window"), nlohmann::json::array({-1.0, -1.0}));
        // At subject level both ends must be numbers: a null interval makes the access throw. The
        // strict comparison also rejects an interval of zero width.
        for (const char *name : {"expansion_fraction", "contraction_fraction"}) {
            EXPECT_TRUE(s.at(name).contains("estimate"));
            const nlohmann::json &ends = s.at(name).at("likelihood_interval");
            EXPECT_LT(ends[0].get<double>(), ends[1].get<double>());
        }
        for (const nlohmann::json &lineage : s.at("lineages")) {
            EXPECT_TRUE(lineage.at("progenitor").is_number_integer());
            for (const char *name : figures) {
                const nlohmann::json &f = lineage.at(name);
                EXPECT_TRUE(f.contains("estimate"));
                const nlohmann::json &ends = f.at("likelihood_interval");
                // Unlike the subject's own fractions, a lineage's figure may have a null interval,
                // as the mean change of S04 does below, so the order of the ends is checked only
                // where there are ends.
                if (!ends.is_null()) {
                    EXPECT_LT(ends[0].get<double>(), ends[1].get<double>()) << name;
                }
            }
            // Only the presence of the key is required, since `contains` also accepts a null
            // estimate.
            EXPECT_TRUE(lineage.at("largest_expansion").contains("estimate"));
            EXPECT_TRUE(lineage.at("largest_contraction").contains("estimate"));
        }
    }
    // S02 is homozygous: one lineage; its mutant fraction is the subject's, whose pool of unseen
    // mutants it shares.
    const nlohmann::json &s02 = named(all, "S02");
    // This has to stop the test on failure, because indexing a const JSON array beyond its end is
    // undefined.
    ASSERT_EQ(s02["spectrum"]["lineages"].size(), 1u);
    const nlohmann::json &fraction = s02["spectrum"]["lineages"][0]["fraction"];
    EXPECT_NEAR(fraction["estimate"].get<double>(),
                s02["mutant_fraction"]["likelihood_estimate"].get<double>(), 1e-14);
    for (int end = 0; end < 2; ++end) {
        EXPECT_NEAR(fraction["likelihood_interval"][end].get<double>(),
                    s02["mutant_fraction"]["likelihood_interval"][end].get<double>(), 1e-10);
    }
    // S04: 92 is one repeat below 94, in the stutter window; 94 is seen in every well, so its
    // lineage's fraction has no estimate, only a bound.
    const nlohmann::json &s04 = named(all, "S04")["spectrum"];
    // The list holds 92 alone, so the progenitor 94 is not among the JSON alleles, although the
    // CSV allele rows below do include progenitors. The change is (92 - 94) / 2 = -1 repeat, which
    // the window -1:-1 just includes.
    ASSERT_EQ(s04["alleles"].size(), 1u);
    EXPECT_EQ(s04["alleles"][0]["size"], 92);
    EXPECT_EQ(s04["alleles"][0]["stutter"], true);
    EXPECT_EQ(s04["alleles"][0]["direction"], "contraction");
    EXPECT_EQ(s04["alleles"][0]["change_repeats"], -1.0);
    EXPECT_TRUE(s04["lineages"][0]["fraction"]["estimate"].is_null());
    EXPECT_EQ(s04["lineages"][0]["fraction"]["likelihood_interval"][0], 0.0);
    // With 92 set apart the lineage has no mutant: its mean change is 0 and cannot vary, saturated
    // progenitor or not.
    EXPECT_EQ(s04["lineages"][0]["mean_change"]["estimate"], 0.0);
    EXPECT_TRUE(s04["lineages"][0]["mean_change"]["likelihood_interval"].is_null());
    // Smith, J. (90/98): 94 lies midway, in no lineage; 106 is a 4-repeat expansion of 98.
    const nlohmann::json &smith = named(all, "Smith, J.")["spectrum"];
    // The checks inside the loop run only if 94 is met, so the flag turns its absence into a
    // failure.
    bool equidistant = false;
    for (const nlohmann::json &a : smith["alleles"]) {
        if (a["size"] == 94) {
            equidistant = true;
            EXPECT_TRUE(a["lineage"].is_null());
            EXPECT_EQ(a["direction"], "equidistant");
        }
    }
    EXPECT_TRUE(equidistant);
    // Index 1 is the larger progenitor, 98: (106 - 98) / 2 = 4 repeats. The share can be 1 only
    // because 94 belongs to no lineage; as a mutant of 98 it would be a contraction of 2 repeats.
    EXPECT_EQ(smith["lineages"][1]["largest_expansion"]["estimate"], 4.0);
    EXPECT_EQ(smith["lineages"][1]["expansion_share"]["estimate"], 1.0);

    // Without the window, 92 is a mutant like any other.
    const nlohmann::json plain = analyse_json({"--repeat-unit", "2"});
    const nlohmann::json &s04_plain = named(plain, "S04")["spectrum"];
    EXPECT_TRUE(s04_plain["stutter_window"].is_null());
    EXPECT_EQ(s04_plain["alleles"][0]["stutter"], false);
    // The same allele now counts towards its lineage: (92 - 94) / 2 = -1.
    EXPECT_EQ(s04_plain["lineages"][0]["largest_contraction"]["estimate"], -1.0);

    // The window changes the spectrum only: every other member of every subject (the mutant
    // fraction, 1/d0, d0, the rates and the warnings) is the same with and without it.
    ASSERT_EQ(plain.size(), all.size());
    // Subjects are paired by index, so both runs must list them in the same order. The comparison
    // is exact, so any figure that depends on the replicates must also come out identical in two
    // separate runs.
    for (std::size_t i = 0; i < all.size(); ++i) {
        nlohmann::json with = all[i];
        nlohmann::json without = plain[i];
        with.erase("spectrum");
        without.erase("spectrum");
        EXPECT_EQ(with, without) << all[i]["subject"];
    }
}

TEST(SpectrumProgram, DelimitedColumnsAndAlleleRows) {
    const program_run tsv = run_mutfreq_args(
        {"analyse", "--format", "tsv", "-q", "--replicates", "50", "--repeat-unit", "2", SUBJECTS});
    ASSERT_EQ(tsv.exit_code, 0) << tsv.err;
    std::stringstream in(tsv.out);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = test::fields_of(line, '\t');
    // Gives the index of a named column, or header.size() if there is none. A check that the
    // result is below header.size() therefore also proves that the column exists.
    const auto column = [&](const char *name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) -
                                        header.begin());
    };
    ASSERT_LT(column("lineage2_expansion_share_upper"), header.size());
    // Fixes the order of the columns too: the repeat unit comes somewhere after the unseen rate's
    // upper end.
    ASSERT_LT(column("unseen_rate_likelihood_upper"), column("repeat_unit"));
    while (std::getline(in, line)) {
        const std::vector<std::string> row = test::fields_of(line, '\t');
        // A subject with one lineage still fills every column, with NA for the second, so header
        // positions are valid indices into each row.
        ASSERT_EQ(row.size(), header.size());
        EXPECT_EQ(row[column("repeat_unit")], "2");
        if (row[0] == "S02") { // homozygous: no second lineage
            EXPECT_EQ(row[column("lineage2_progenitor")], "NA");
            // S02's smallest mutant is 96 and its progenitor 102: (96 - 102) / 2 = -3 repeats.
            EXPECT_EQ(row[column("lineage1_largest_contraction")], "-3");
        }
    }
    const program_run csv =
        run_mutfreq_args({"analyse", "--format", "csv", "--alleles", "-q", "--replicates", "50",
                          "--repeat-unit", "2", SUBJECTS});
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    // The leading newline ties the match to the start of a row, and the trailing one in the next
    // two searches ties them to the end. The contraction row gives the progenitor 102, then the
    // change in size (-6) and in repeats (-3); the progenitor's own row has 0 for both.
    EXPECT_NE(csv.out.find("\nS02,12345,50,96,no,2;4,120;120,"), std::string::npos);
    EXPECT_NE(csv.out.find(",102,-6,-3,contraction,no\n"), std::string::npos);
    EXPECT_NE(csv.out.find(",102,0,0,progenitor,no\n"), std::string::npos);
    EXPECT_NE(csv.out.find(",equidistant,"), std::string::npos);
}

TEST(SpectrumProgram, CompareMeasuresAndUsageErrors) {
    const program_run lineage =
        run_mutfreq_args({"compare", SUBJECTS, "--subjects", "S01,S02", "--measure", "lineage",
                          "--lineage", "larger", "--format", "json"});
    ASSERT_EQ(lineage.exit_code, 0) << lineage.err;
    const nlohmann::json result = nlohmann::json::parse(lineage.out);
    EXPECT_EQ(result["measure"], "mutant fraction of the larger progenitor's lineage");
    // S01's larger lineage (98) has no mutant seen, S02's (102) two: a clear difference.
    EXPECT_LT(result["equality"]["p"].get<double>(), 0.01);
    const program_run expansion =
        run_mutfreq_args({"compare", SUBJECTS, "--subjects", "S01,S02", "--measure", "expansion",
                          "--repeat-unit", "2", "--stutter-window", "-1:-1"});
    ASSERT_EQ(expansion.exit_code, 0) << expansion.err;
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // default text report opens with the measure's line.
    EXPECT_EQ(expansion.out.rfind("measure          expansion fraction\n", 0), 0u);

    // In order: a window whose lower end exceeds its upper, a window with a single number, a
    // repeat unit of zero, the lineage measure without a choice of lineage, a choice of lineage
    // without that measure, and a spectrum measure asked of four plain numbers instead of a
    // subjects file.
    const std::vector<std::vector<std::string>> usage = {
        {"analyse", "--stutter-window", "1:-1", SUBJECTS},
        {"analyse", "--stutter-window", "-1", SUBJECTS},
        {"analyse", "--repeat-unit", "0", SUBJECTS},
        {"compare", SUBJECTS, "--measure", "lineage"},
        {"compare", SUBJECTS, "--lineage", "larger"},
        {"compare", "0.1", "0.01", "0.2", "0.02", "--measure", "expansion"},
    };
    for (const std::vector<std::string> &arguments : usage) {
        const program_run run = run_mutfreq_args(arguments);
        // The failure message indexes up to the third argument, so a case added to the list needs
        // at least three.
        EXPECT_EQ(run.exit_code, 2) << arguments[1] << ' ' << arguments[2];
        // Only the program's prefix on the error stream is checked, so the wording of the messages
        // can change freely.
        EXPECT_NE(run.err.find("mutfreq: "), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace mutfreq::test
