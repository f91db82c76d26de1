// The binning of the calling on small plates made to show one fault each: progenitors not a whole
// number of repeats apart when rounded, an artefact beside a progenitor, an artefact seen as often
// as a progenitor, subjects that cannot be binned, sizes outside every allele's, the sheet's
// progenitors with --bin-width, and a progenitor of the sheet that the wells do not show.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "calling/well_calls.hpp"
#include "tables/peak_input.hpp"

namespace mutfreq {
namespace {

// A plate of one subject "S" made well by well: each well's peaks at 2000 RFU.
struct plate {
    std::string sheet = "sample,subject,run,ge,progenitors\n";
    std::string peaks = "sample,size,height\n";
    int wells = 0;

    // Returns the index of the well.
    std::size_t add(const std::string &run, const std::string &progenitors,
                    const std::vector<double> &sizes, double ge = 1) {
        std::string sample = std::to_string(wells);
        sample.insert(sample.begin(), 'w');
        sheet += sample + ",S," + run + "," + std::to_string(ge) + "," + progenitors + "\n";
        for (const double size : sizes) {
            peaks += sample + "," + std::to_string(size) + ",2000\n";
        }
        return static_cast<std::size_t>(wells++);
    }
};

peak_input read(const plate &p) {
    return read_peak_texts({"sheet.csv", p.sheet}, {{"peaks.txt", p.peaks}}, {});
}

well_calls call(const plate &p, const calling_options &options) {
    const peak_input input = read(p);
    EXPECT_TRUE(input.problems.empty()) << format_problem(input.problems.front());
    return call_wells(input, options);
}

calling_options ladder(double unit) {
    calling_options options;
    options.repeat_unit = unit;
    return options;
}

calling_options clustering(double width) {
    calling_options options;
    options.bin_width = width;
    return options;
}

std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    return text;
}

std::string problems_of(const well_calls &calls) {
    std::string text;
    for (const input_problem &problem : calls.problems) {
        text += format_problem(problem) + "\n";
    }
    return text;
}

std::vector<std::int32_t> alleles(std::vector<std::int32_t> a) {
    return a;
}

// Progenitors measured at 117.6 and 126.4 bp with a 3 bp unit (true 120/129: three repeats,
// 2.93 bp each): rounded, they are 8 bp apart, which is no whole number of repeats. The ladder
// has k = 3 and its step is 2.93 bp, so the mutants three repeats out (108.8 and 135.2 bp) are
// called; an artefact 1.45 bp above the first progenitor in five wells is half a step from every
// rung and stays off-ladder, in every naming.
TEST(LadderBinning, ProgenitorsRoundedToNoWholeRepeats) {
    struct naming_case {
        std::string progenitors; // in the sheet; empty: by the rule
        std::array<std::int32_t, 2> named;
        std::vector<std::int32_t> below, above; // the mutant wells' alleles
    };
    const naming_case cases[] = {
        {"", {118, 127}, {109, 118, 127}, {118, 127, 136}},
        {"120/129", {120, 129}, {111, 120, 129}, {120, 129, 138}},
    };
    for (const naming_case &c : cases) {
        SCOPED_TRACE(c.progenitors);
        plate p;
        for (int w = 0; w < 12; ++w) {
            std::vector<double> sizes = {117.6 + 0.03 * (w % 3), 126.4 - 0.03 * (w % 2)};
            if (w < 5) {
                sizes.push_back(119.05);
            }
            p.add("R1", c.progenitors, sizes);
        }
        const std::size_t below = p.add("R1", c.progenitors, {108.8, 117.6, 126.4});
        const std::size_t above = p.add("R1", c.progenitors, {117.6, 126.4, 135.2});
        const well_calls calls = call(p, ladder(3));
        ASSERT_EQ(problems_of(calls), "");
        EXPECT_EQ(calls.subjects[0].progenitors, c.named);
        EXPECT_EQ(calls.wells[below].alleles, c.below);
        EXPECT_EQ(calls.wells[above].alleles, c.above);
        for (std::size_t w = 0; w < 5; ++w) {
            EXPECT_EQ(calls.wells[w].alleles, alleles({c.named[0], c.named[1]}));
            EXPECT_EQ(calls.wells[w].peaks[2].fate, peak_fate::off_ladder);
        }
        EXPECT_EQ(calls.warnings, std::vector<std::string>{});
    }
}

// A 60 bp artefact (a primer dimer) in every well, as often as the progenitor: the sheet's
// progenitors are taken at the clusters near their sizes, so the mutants keep their names, and
// where the wells alone would not decide a warning names the close call.
TEST(LadderBinning, ArtefactSeenAsOftenAsAProgenitor) {
    struct tie_case {
        std::string progenitors;
        bool close_call; // the artefact is an option within the close calls
    };
    const tie_case cases[] = {{"100", true}, {"100/108", false}};
    for (const tie_case &c : cases) {
        SCOPED_TRACE(c.progenitors);
        const bool two = c.progenitors.size() > 3;
        plate p;
        for (int w = 0; w < 10; ++w) {
            std::vector<double> sizes = {60.1, 98.3};
            if (two && w % 2 == 0) {
                sizes.push_back(105.7);
            }
            p.add("R1", c.progenitors, sizes);
        }
        const std::size_t mutant = p.add("R1", c.progenitors, {60.1, 94.6, 98.3});
        const well_calls calls = call(p, ladder(4));
        ASSERT_EQ(problems_of(calls), "");
        EXPECT_EQ(calls.wells[mutant].alleles, alleles({96, 100}));
        EXPECT_EQ(calls.wells[0].peaks[0].fate, peak_fate::off_ladder); // 38.2 bp off 98.3
        if (c.close_call) {
            ASSERT_EQ(calls.warnings.size(), 1u);
            EXPECT_EQ(calls.warnings[0], "subject S: progenitors taken at run 'R1': 98.30 bp (11 "
                                         "wells) over 60.10 bp (11 wells), a close call; the "
                                         "wells decide, then the nearness to the expected sizes, "
                                         "then the smaller size");
        } else {
            EXPECT_EQ(calls.warnings, std::vector<std::string>{});
        }
    }
}

// Plates that cannot be binned are refused with the subject named, never counted as empty wells.
TEST(LadderBinning, SubjectsThatCannotBeBinnedAreRefused) {
    struct refusal_case {
        const char *name;
        std::string progenitors;
        std::vector<std::vector<double>> wells; // run R1
        calling_options options;
        std::string problem;
    };
    const refusal_case cases[] = {
        {"clusters not two repeats apart",
         "94/102",
         {{94.1, 99.9}, {94.0, 99.9}, {94.1, 99.8}},
         ladder(4),
         "sheet.csv:2: subject 'S': no run holds clusters fit for its progenitors 94/102 (2 "
         "repeats of 4 bp apart, each seen in a quarter of the other's wells); the clusters seen "
         "in the most wells: 94.10 bp (3 wells), 99.90 bp (3 wells)\n"},
        {"progenitors of the sheet not a whole number of repeats apart",
         "94/103",
         {{94.1, 103.0}},
         ladder(4),
         "sheet.csv:2: the progenitors 94/103 of subject 'S' are not a whole number of 4 bp "
         "repeats apart: one ladder cannot hold both\n"},
        {"bin-width: no bins near the spacing of the sheet's progenitors",
         "94/102",
         {{91.0, 94.6}, {91.1, 94.5}, {91.0, 94.6}},
         clustering(1),
         "sheet.csv:2: subject 'S': no two of its bins fit its progenitors 94/102 (bins near "
         "their spacing of 8 bp, each seen in a quarter of the other's wells) in any run; the "
         "bins seen in the most wells: 91.00 bp (3 wells), 94.60 bp (3 wells); bin with "
         "--repeat-unit, or check the progenitors\n"},
    };
    for (const refusal_case &c : cases) {
        SCOPED_TRACE(c.name);
        plate p;
        for (const std::vector<double> &sizes : c.wells) {
            p.add("R1", c.progenitors, sizes);
        }
        EXPECT_EQ(problems_of(call(p, c.options)), c.problem);
    }
}

// Sizes no allele has: a peak of 4e9 bp (a broken export) is off-ladder with a note in both
// binnings, never allele 1; progenitors such as -2000000000/2000000000 (which the reader may let
// through) are refused before any arithmetic on them.
TEST(LadderBinning, SizesOutsideEveryAllele) {
    for (const calling_options &options : {ladder(4), clustering(1)}) {
        SCOPED_TRACE(options.repeat_unit);
        for (const std::string progenitors : {"", "94"}) {
            plate p;
            p.add("R1", progenitors, {94.0});
            p.add("R1", progenitors, {94.1});
            const std::size_t huge = p.add("R1", progenitors, {94.0, 4e9});
            const well_calls calls = call(p, options);
            ASSERT_EQ(problems_of(calls), "");
            EXPECT_EQ(calls.wells[huge].alleles, alleles({94}));
            EXPECT_EQ(calls.wells[huge].peaks[1].fate, peak_fate::off_ladder);
            EXPECT_EQ(calls.subjects[0].alleles, alleles({94}));
            EXPECT_NE(joined(calls.notes)
                          .find("1 of the off-ladder peaks lie outside the allele "
                                "sizes (1 to 100000 bp on the nominal scale)"),
                      std::string::npos)
                << joined(calls.notes);
        }
    }
    struct progenitor_case {
        std::array<std::int32_t, 2> progenitors;
        std::string problem;
    };
    const progenitor_case cases[] = {
        {{-2000000000, 2000000000},
         "sheet.csv:2: the progenitors -2000000000/2000000000 of subject 'S' are not allele sizes "
         "(1 to 100000 bp)\n"},
        {{0, 0},
         "sheet.csv:2: the progenitors 0/0 of subject 'S' are not allele sizes (1 to "
         "100000 bp)\n"},
        {{94, 100001},
         "sheet.csv:2: the progenitors 94/100001 of subject 'S' are not allele "
         "sizes (1 to 100000 bp)\n"},
    };
    for (const progenitor_case &c : cases) {
        plate p;
        p.add("R1", "", {94.0, 102.0});
        peak_input input = read(p);
        input.sheet[0].progenitors = c.progenitors;
        for (const calling_options &options : {ladder(4), clustering(1)}) {
            EXPECT_EQ(problems_of(call_wells(input, options)), c.problem);
        }
    }
}

// With --bin-width and the sheet's progenitors, the bins holding them are found in each run and
// every bin is named on the nominal scale through them: a run measuring 94/102 at 90.5/97.9 and
// one at 91.9/99.3 give one table, the mutant one repeat above 94 named 98 in both.
TEST(ClusterBinning, SheetProgenitorsNameTheBinsOfEachRun) {
    plate p;
    std::vector<std::size_t> mutants;
    for (const auto &[run, shift] : {std::pair<std::string, double>{"R1", 0.0}, {"R2", 1.4}}) {
        for (int w = 0; w < 8; ++w) {
            p.add(run, "94/102", {90.5 + shift, 97.9 + shift});
        }
        mutants.push_back(p.add(run, "94/102", {90.5 + shift, 94.2 + shift}));
    }
    const well_calls calls = call(p, clustering(1));
    ASSERT_EQ(problems_of(calls), "");
    const subject_calls &subject = calls.subjects[0];
    EXPECT_EQ(subject.progenitors, (std::array<std::int32_t, 2>{94, 102}));
    EXPECT_EQ(subject.alleles, alleles({94, 98, 102}));
    EXPECT_EQ(subject.seen, (std::vector<std::vector<std::int32_t>>{{9, 9}, {1, 1}, {8, 8}}));
    for (const std::size_t w : mutants) {
        EXPECT_EQ(calls.wells[w].alleles, alleles({94, 98}));
    }
}

// By the rule, a bin seen as often as the second progenitor is a close call: the smaller is
// taken, and a warning names both.
TEST(ClusterBinning, RuleCloseCallIsWarned) {
    plate p;
    for (int w = 0; w < 8; ++w) {
        p.add("R1", "",
              w < 4 ? std::vector<double>{100.2, 104.1} : std::vector<double>{100.2, 108.0});
    }
    const well_calls calls = call(p, clustering(1));
    ASSERT_EQ(problems_of(calls), "");
    EXPECT_EQ(calls.subjects[0].progenitors, (std::array<std::int32_t, 2>{100, 104}));
    EXPECT_EQ(joined(calls.warnings),
              "subject S: progenitors taken at bin 104 (4 wells) over bin 108 (4 wells), a close "
              "call; the wells decide, then the nearness to the expected sizes, then the smaller "
              "size\n");
}

// A progenitor of the sheet that no well shows, or far fewer than the other, is a warning in both
// binnings (a sample sheet's typing error would otherwise give a rate with no word); the one
// progenitor seen anchors the bins, so the other is still named where it is seen.
TEST(WellCallWarnings, SheetProgenitorSeenInFewOrNoWells) {
    struct seen_case {
        std::string progenitors;
        int second_wells; // of 12, with the second progenitor
        std::string warning;
    };
    const seen_case cases[] = {
        {"94", 0, ""},
        {"94/110", 0, "subject S: progenitor 110 of the sample sheet was called in no well\n"},
        {"94/102", 2,
         "subject S: progenitor 102 of the sample sheet was called in 2 wells, the other in 12: "
         "check the sheet's progenitors\n"},
        {"94/102", 6, ""},
    };
    for (const seen_case &c : cases) {
        for (const calling_options &options : {ladder(4), clustering(1)}) {
            SCOPED_TRACE(c.progenitors + " " + std::to_string(c.second_wells));
            plate p;
            for (int w = 0; w < 12; ++w) {
                p.add("R1", c.progenitors,
                      w < c.second_wells ? std::vector<double>{94.0, 102.0}
                                         : std::vector<double>{94.0});
            }
            const well_calls calls = call(p, options);
            ASSERT_EQ(problems_of(calls), "");
            EXPECT_EQ(joined(calls.warnings), c.warning);
        }
    }
}

// The note of dropped peaks counts them in words that agree with the count: "1 peak", "2 peaks".
TEST(WellCallNotes, DroppedPeaksCountedInTheirNumber) {
    plate p;
    for (int w = 0; w < 6; ++w) {
        p.add("R1", "94/102", {94.0, 102.0});
    }
    p.peaks += "w0,98.0,20\n";
    const std::string one = joined(call(p, ladder(4)).notes);
    EXPECT_NE(one.find("1 peak below 50 RFU"), std::string::npos) << one;
    p.peaks += "w1,98.0,20\n";
    const std::string two = joined(call(p, ladder(4)).notes);
    EXPECT_NE(two.find("2 peaks below 50 RFU"), std::string::npos) << two;
}

} // namespace
} // namespace mutfreq
