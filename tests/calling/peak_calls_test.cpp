// The calling of wells from a sample sheet and a peak table: the height thresholds against noise
// and stutter, the binning of sizes on a ladder under drift and compression, the clustering, the
// progenitor rule and blank wells.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "calling/well_calls.hpp"
#include "tables/peak_input.hpp"

namespace mutfreq {
namespace {

std::string problems_of(const peak_input &input) {
    std::string text;
    for (const input_problem &problem : input.problems) {
        text += format_problem(problem) + "\n";
    }
    return text;
}

// Calls of a sheet and a plain peak table "sample,size,height".
well_calls call(const std::string &sheet, const std::string &peaks, calling_options options) {
    const peak_input input = read_peak_texts({"sheet.csv", sheet}, {{"peaks.txt", peaks}}, {});
    EXPECT_EQ(problems_of(input), "");
    return call_wells(input, options);
}

std::vector<std::int32_t> alleles_of(const well_calls &calls, std::size_t well) {
    return calls.wells[well].alleles;
}

TEST(WellCalls, HeightThresholdsDropNoiseAndStutter) {
    calling_options options;
    options.repeat_unit = 4;
    const std::string sheet = "sample,subject,run,ge,progenitors\n"
                              "w1,S,R,1,94/98\nw2,S,R,1,\nw3,S,R,1,\nw4,S,R,1,\n";
    // w1: both progenitors, stutter of each one repeat below at 12 %; w2: a peak under the height
    // threshold only; w3: a real second allele at 30 % of the first (kept); w4: nothing.
    const std::string peaks = "sample,size,height\n"
                              "w1,90.1,300\nw1,94.0,2500\nw1,94.2,240\nw1,98.1,2000\n"
                              "w2,94.1,30\n"
                              "w3,94.0,3000\nw3,98.0,900\n";
    const well_calls calls = call(sheet, peaks, options);
    ASSERT_TRUE(calls.problems.empty());
    EXPECT_EQ(alleles_of(calls, 0), (std::vector<std::int32_t>{94, 98}));
    EXPECT_TRUE(alleles_of(calls, 1).empty());
    EXPECT_EQ(alleles_of(calls, 2), (std::vector<std::int32_t>{94, 98}));
    EXPECT_TRUE(alleles_of(calls, 3).empty());
    ASSERT_EQ(calls.subjects.size(), 1u);
    EXPECT_EQ(calls.subjects[0].groups[0].wells, 4); // the well without a peak counts
    EXPECT_EQ(calls.subjects[0].seen, (std::vector<std::vector<std::int32_t>>{{2}, {2}}));

    // Stutter is told by its position, not by the relative rule: at 5 % it is still stutter.
    options.min_relative_height = 0.05;
    const well_calls loose = call(sheet, peaks, options);
    EXPECT_EQ(alleles_of(loose, 0), (std::vector<std::int32_t>{94, 98}));
    EXPECT_EQ(calls.wells[0].peaks[0].fate, peak_fate::stutter);
    options.min_height = 10;
    EXPECT_EQ(alleles_of(call(sheet, peaks, options), 1), (std::vector<std::int32_t>{94}));
}

TEST(WellCalls, LadderBinningFollowsDriftAndCompression) {
    // Two runs of one subject, progenitors 94/102 (two repeats of 4 apart). Each run measures the
    // progenitors at 94 + shift and 94 + shift + 2 * step; mutants sit at whole steps from them.
    struct drift_case {
        double shift; // bp the run's sizes are moved
        double step;  // bp a repeat moves a peak in that run
    };
    const drift_case cases[] = {{0, 4}, {-1.6, 3.7}, {1.9, 3.6}, {-3.1, 4.2}, {2.4, 3.5}};
    for (const drift_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.shift) + " " + std::to_string(c.step));
        std::string sheet = "sample,subject,run,ge,progenitors\n";
        std::string peaks = "sample,size,height\n";
        // Wells 0-5 in run R1 undrifted, 6-11 in run R2 with the case's drift; progenitors in
        // most wells, a mutant one repeat below 94 in well 4 of each run, one above 102 in well 5,
        // and a peak half a repeat off in well 3.
        for (int run = 0; run < 2; ++run) {
            for (int w = 0; w < 6; ++w) {
                const std::string name =
                    std::string("r") + std::to_string(run) + "w" + std::to_string(w);
                sheet += name + ",S,R" + std::to_string(run) + ",1,94/102\n";
                const double shift = run == 0 ? 0 : c.shift;
                const double step = run == 0 ? 4 : c.step;
                auto size = [&](double repeats) {
                    return std::to_string(94 + shift + repeats * step + 0.05 * (w % 3 - 1));
                };
                peaks += name + "," + size(0) + ",2000\n";
                peaks += name + "," + size(2) + ",2000\n";
                if (w == 3) {
                    peaks += name + "," + size(0.5) + ",1500\n";
                }
                if (w == 4) {
                    peaks += name + "," + size(-1) + ",1500\n";
                }
                if (w == 5) {
                    peaks += name + "," + size(3) + ",1500\n";
                }
            }
        }
        calling_options options;
        options.repeat_unit = 4;
        const well_calls calls = call(sheet, peaks, options);
        ASSERT_TRUE(calls.problems.empty());
        for (int run = 0; run < 2; ++run) {
            const std::size_t first = static_cast<std::size_t>(run * 6);
            EXPECT_EQ(alleles_of(calls, first + 3), (std::vector<std::int32_t>{94, 102}));
            EXPECT_EQ(alleles_of(calls, first + 4), (std::vector<std::int32_t>{90, 94, 102}));
            EXPECT_EQ(alleles_of(calls, first + 5), (std::vector<std::int32_t>{94, 102, 106}));
            int off_ladder = 0;
            for (const called_peak &peak : calls.wells[first + 3].peaks) {
                off_ladder += peak.fate == peak_fate::off_ladder ? 1 : 0;
            }
            EXPECT_EQ(off_ladder, 1);
        }
        options.keep_off_ladder = true;
        const well_calls kept = call(sheet, peaks, options);
        EXPECT_EQ(alleles_of(kept, 3).size(), 3u); // the off-ladder peak is an allele of its own
    }
}

TEST(WellCalls, ClusteringProgenitorRuleAndBlanks) {
    // Progenitors not in the sheet: the two bins seen in the most wells; a third bin seen in a
    // quarter as many wells is a mutant. The blank's peak is called but counted in no run.
    std::string sheet = "sample,subject,run,ge,position\n";
    std::string peaks = "sample,size,height\n";
    for (int w = 0; w < 8; ++w) {
        const std::string name = std::string("w") + std::to_string(w);
        sheet += name + ",S,R,0.5,A" + std::to_string(w + 1) + "\n";
        peaks += name + ",100.3,2000\n";
        if (w % 2 == 0) {
            peaks += name + ",107.8,2000\n";
        }
        if (w == 7) {
            peaks += name + ",104.1,2000\n";
        }
    }
    sheet += "blank,S,R,0,A12\n";
    peaks += "blank,100.2,1500\n";
    calling_options options;
    options.bin_width = 1;
    const well_calls calls = call(sheet, peaks, options);
    ASSERT_TRUE(calls.problems.empty());
    const subject_calls &subject = calls.subjects[0];
    EXPECT_EQ(subject.progenitors, (std::array<std::int32_t, 2>{100, 108}));
    EXPECT_TRUE(subject.progenitors_chosen);
    EXPECT_EQ(subject.alleles, (std::vector<std::int32_t>{100, 104, 108}));
    EXPECT_EQ(subject.seen, (std::vector<std::vector<std::int32_t>>{{8}, {1}, {4}}));
    EXPECT_EQ(subject.groups[0].wells, 8);
    EXPECT_TRUE(calls.wells.back().blank);
    EXPECT_EQ(calls.wells.back().alleles, (std::vector<std::int32_t>{100}));
    ASSERT_FALSE(calls.notes.empty());
    EXPECT_NE(calls.notes[0].find("progenitors 100/108 chosen"), std::string::npos);

    // With the runner-up in under a quarter of the leader's wells, one progenitor size.
    std::string lone = "sample,size,height\n";
    for (int w = 0; w < 8; ++w) {
        lone += std::string("w") + std::to_string(w) + ",100.3,2000\n";
    }
    lone += "w7,107.9,2000\n";
    const well_calls single = call(sheet, lone, options);
    EXPECT_EQ(single.subjects[0].progenitors, (std::array<std::int32_t, 2>{100, 100}));
}

TEST(WellCalls, SubjectWithoutPeaksNeedsSheetProgenitors) {
    calling_options options;
    options.repeat_unit = 4;
    const well_calls calls =
        call("sample,subject,run,ge\nw1,S,R,1\n", "sample,size,height\n", options);
    ASSERT_EQ(calls.problems.size(), 1u);
    EXPECT_EQ(format_problem(calls.problems[0]),
              "sheet.csv:2: subject 'S': no peak in any of its wells to find its progenitors by; "
              "give them in the sheet's progenitors column");
}

} // namespace
} // namespace mutfreq
