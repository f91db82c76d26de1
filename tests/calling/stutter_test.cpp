// Stutter judged by its position (calling/stutter.hpp) and the thresholds around it: the range
// estimated from the wells holding one allele and pooled where a run has too few, a weak true
// allele away from any stutter position kept, dinucleotide stutter at a third of its allele
// dropped, and the boundaries of every threshold.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "calling/stutter.hpp"
#include "calling/well_calls.hpp"
#include "tables/peak_input.hpp"

namespace mutfreq {
namespace {

std::string problems_of(const std::vector<input_problem> &problems) {
    std::string text;
    for (const input_problem &problem : problems) {
        text += format_problem(problem) + "\n";
    }
    return text;
}

well_calls call(const std::string &sheet, const std::string &peaks,
                const calling_options &options) {
    const peak_input input = read_peak_texts({"sheet.csv", sheet}, {{"peaks.csv", peaks}}, {});
    EXPECT_EQ(problems_of(input.problems), "");
    well_calls calls = call_wells(input, options);
    EXPECT_EQ(problems_of(calls.problems), "");
    return calls;
}

// A plate of one subject in one run: `wells` wells, each with the progenitor `allele` at 2000-3000
// RFU and its stutter one repeat below at a ratio drawn uniformly from [low, high] (and two
// repeats below at a tenth of that); the returned sheet and peak table leave room for more rows.
struct plate_text {
    std::string sheet = "sample,subject,run,ge,progenitors\n";
    std::string peaks = "sample,size,height\n";
};

plate_text stuttering_plate(int wells, double allele, double unit, double low, double high,
                            std::uint64_t seed) {
    plate_text plate;
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> height(2000, 3000);
    std::uniform_real_distribution<double> ratio(low, high);
    std::normal_distribution<double> noise(0, 0.05);
    for (int w = 0; w < wells; ++w) {
        std::string name = "w";
        name += std::to_string(w);
        const double h = height(random);
        const double r = ratio(random);
        plate.sheet += name + ",S,R,0.5," + std::to_string(static_cast<int>(allele)) + "\n";
        plate.peaks +=
            name + "," + std::to_string(allele + noise(random)) + "," + std::to_string(h) + "\n";
        plate.peaks += name + "," + std::to_string(allele - unit + noise(random)) + "," +
                       std::to_string(h * r) + "\n";
        plate.peaks += name + "," + std::to_string(allele - 2 * unit + noise(random)) + "," +
                       std::to_string(h * r / 10) + "\n";
    }
    return plate;
}

TEST(StutterCalls, DinucleotideStutterAtAThirdIsDroppedAndWeakAllelesElsewhereKept) {
    // Dinucleotide stutter at 15-33 % in 40 wells holding progenitor 120 alone. Well x1 adds a
    // mutant three repeats above at 24 % of the progenitor (longer, so weaker), well x2 a mutant
    // one repeat above at 40 % and well x3 one three repeats below at 24 %; x4 holds a mutant one
    // repeat below at 70 % of the progenitor, above any stutter.
    plate_text plate = stuttering_plate(40, 120, 2, 0.15, 0.33, 7);
    plate.sheet += "x1,S,R,0.5,\nx2,S,R,0.5,\nx3,S,R,0.5,\nx4,S,R,0.5,\n";
    plate.peaks += "x1,120.0,2500\nx1,118.0,800\nx1,126.0,600\nx1,124.0,150\n"
                   "x2,120.0,2500\nx2,118.0,750\nx2,122.0,1000\n"
                   "x3,120.0,2500\nx3,118.0,700\nx3,114.0,600\nx3,112.0,170\n"
                   "x4,120.0,2500\nx4,118.0,1750\n";
    calling_options options;
    options.repeat_unit = 2;
    const well_calls calls = call(plate.sheet, plate.peaks, options);
    ASSERT_EQ(calls.wells.size(), 44u);
    for (std::size_t w = 0; w < 40; ++w) {
        EXPECT_EQ(calls.wells[w].alleles, (std::vector<std::int32_t>{120})) << w;
    }
    EXPECT_EQ(calls.wells[40].alleles, (std::vector<std::int32_t>{120, 126}));
    EXPECT_EQ(calls.wells[41].alleles, (std::vector<std::int32_t>{120, 122}));
    EXPECT_EQ(calls.wells[42].alleles, (std::vector<std::int32_t>{114, 120}));
    EXPECT_EQ(calls.wells[43].alleles, (std::vector<std::int32_t>{118, 120}));
    // The range covers the largest stutter and stays under the bound.
    const stutter_range &range = calls.subjects[0].stutter.at(0).range;
    EXPECT_EQ(range.source, stutter_source::run);
    EXPECT_GE(range.one, 0.33);
    EXPECT_LT(range.one, 0.5);
    EXPECT_LT(range.two, range.one);
    EXPECT_EQ(calls.subjects[0].alleles, (std::vector<std::int32_t>{114, 118, 120, 122, 126}));

    // The relative rule alone (clustering, 25 %) passes this stutter as a mutant in every well
    // where it exceeds a quarter, and drops the allele at 24 %: what judging by position fixes.
    options.repeat_unit = 0;
    options.bin_width = 1;
    const well_calls by_height = call(plate.sheet, plate.peaks, options);
    int stutter_as_mutant = 0;
    for (std::size_t w = 0; w < 40; ++w) {
        stutter_as_mutant += by_height.wells[w].alleles.size() > 1 ? 1 : 0;
    }
    EXPECT_GT(stutter_as_mutant, 0);
    EXPECT_EQ(by_height.wells[40].alleles, (std::vector<std::int32_t>{118, 120}));
}

TEST(StutterCalls, ThresholdBoundaries) {
    // A well with the progenitor 120 and one further peak, beside a well with the progenitor
    // alone; too few wells to estimate a range, so the stutter range is the bound 0.5, and the
    // relative rule drops what is under a tenth of the tallest.
    struct boundary_case {
        const char *what;
        double size;
        double height;
        peak_fate fate;
        double tallest = 2000; // the progenitor's height
    };
    const boundary_case cases[] = {
        {"exactly at --min-height", 129, 50, peak_fate::called, 400},
        {"just under --min-height", 129, 49.99, peak_fate::below_height, 400},
        {"exactly at the stutter bound, one repeat below", 117, 1000, peak_fate::stutter},
        {"just over the stutter bound", 117, 1000.5, peak_fate::called},
        {"exactly at the stutter bound, two repeats below", 114, 1000, peak_fate::stutter},
        {"one repeat below, just inside the tolerance", 117.75, 300, peak_fate::stutter},
        {"one repeat below, just outside the tolerance", 117.8, 300, peak_fate::off_ladder},
        {"one repeat above is no stutter", 123, 300, peak_fate::called},
        {"three repeats below is no stutter", 111, 300, peak_fate::called},
        {"exactly at the relative height", 129, 200, peak_fate::called},
        {"just under the relative height", 129, 199.9, peak_fate::below_relative_height},
    };
    for (const boundary_case &c : cases) {
        SCOPED_TRACE(c.what);
        calling_options options;
        options.repeat_unit = 3;
        options.min_height = 50;
        const std::string peaks = "sample,size,height\nw,120," + std::to_string(c.tallest) +
                                  "\nw," + std::to_string(c.size) + "," + std::to_string(c.height) +
                                  "\nv,120,2000\n";
        const well_calls calls =
            call("sample,subject,run,ge,progenitors\nw,S,R,1,120\nv,S,R,1,\n", peaks, options);
        ASSERT_EQ(calls.wells.size(), 2u);
        ASSERT_EQ(calls.wells[0].peaks.size(), 2u);
        EXPECT_EQ(calls.subjects[0].stutter.at(0).range.source, stutter_source::bound);
        EXPECT_EQ(calls.wells[0].peaks[0].fate, peak_fate::called);
        EXPECT_EQ(calls.wells[0].peaks[1].fate, c.fate);
    }
}

TEST(StutterRange, WellsHoldingOneAlleleAndRobustEnd) {
    // Which wells give ratios: one allele with stutter below it; not a well with a second allele
    // on its ladder; an artefact one base below (off the ladder of a trinucleotide) is ignored.
    struct well_case {
        std::vector<sized_peak> peaks;
        std::vector<double> one;
        std::vector<double> two;
    };
    const well_case wells[] = {
        {{{120, 2000}, {117.1, 200}, {114, 40}}, {0.1}, {0.02}},
        {{{120, 2000}, {119, 400}, {117, 300}}, {0.15}, {}},
        {{{120, 2000}, {117, 200}, {129, 900}}, {}, {}},
        {{{120, 2000}, {117, 1600}}, {}, {}}, // a second allele one repeat below, over the bound
        {{{120, 2000}}, {}, {}},
    };
    for (const well_case &w : wells) {
        stutter_ratios ratios;
        add_stutter_ratios(w.peaks, 3, 0.75, 0.5, ratios);
        EXPECT_EQ(ratios.one, w.one);
        EXPECT_EQ(ratios.two, w.two);
    }

    // The end q95^2 / q50: of the ratios 0.10, 0.11, ..., 0.19 (q50 0.145, q95 0.1855); with one
    // second allele at 0.45 among twenty ratios, which moves it little; ratios over the bound
    // are left out.
    stutter_ratios clean;
    for (int i = 0; i < 10; ++i) {
        clean.one.push_back(0.10 + 0.01 * i);
    }
    const std::optional<stutter_range> end = estimate_stutter_range(clean, 0.5);
    ASSERT_TRUE(end.has_value());
    EXPECT_NEAR(end->one, 0.1855 * 0.1855 / 0.145, 1e-12);
    EXPECT_EQ(end->two, end->one); // no two-repeat ratios: the one-repeat range
    stutter_ratios mixed = clean;
    for (int i = 0; i < 9; ++i) {
        mixed.one.push_back(0.105 + 0.01 * i);
    }
    mixed.one.insert(mixed.one.end(), {0.45, 0.8, 0.9});
    const std::optional<stutter_range> robust = estimate_stutter_range(mixed, 0.5);
    ASSERT_TRUE(robust.has_value());
    EXPECT_LT(robust->one, 0.3);
    clean.one.pop_back();
    EXPECT_FALSE(estimate_stutter_range(clean, 0.5).has_value()); // nine ratios are too few
}

TEST(StutterRange, PooledWhereARunHasTooFew) {
    stutter_ratios many;
    stutter_ratios few;
    for (int i = 0; i < 12; ++i) {
        many.one.push_back(0.2);
    }
    few.one = {0.3, 0.3, 0.3, 0.3, 0.3, 0.3};
    // Subject 0: one run with its own ratios, one with few (pooled from the subject's runs);
    // subject 1: two runs with few, together enough; subject 2: few, so the plate's; and a plate
    // of nothing but a few ratios gets the bound.
    const std::vector<stutter_group> groups = {
        {0, many}, {0, few}, {1, few}, {1, few}, {2, stutter_ratios{{0.1}, {}}}};
    const std::vector<stutter_range> ranges = stutter_ranges(groups, 0.5);
    ASSERT_EQ(ranges.size(), 5u);
    const stutter_source expected[] = {stutter_source::run, stutter_source::subject,
                                       stutter_source::subject, stutter_source::subject,
                                       stutter_source::plate};
    const std::size_t ratios[] = {12, 18, 12, 12, 12 + 6 + 12 + 1};
    for (std::size_t g = 0; g < ranges.size(); ++g) {
        EXPECT_EQ(ranges[g].source, expected[g]) << g;
        EXPECT_EQ(ranges[g].ratios, ratios[g]) << g;
    }
    EXPECT_DOUBLE_EQ(ranges[0].one, 0.2);
    EXPECT_DOUBLE_EQ(ranges[2].one, 0.3);
    const std::vector<stutter_range> none = stutter_ranges({{0, few}}, 0.4);
    EXPECT_EQ(none[0].source, stutter_source::bound);
    EXPECT_DOUBLE_EQ(none[0].one, 0.4);
}

} // namespace
} // namespace mutfreq
