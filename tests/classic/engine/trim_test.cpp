/*
 * Checks how a data set is cut down to an analysis record: which alleles survive, how the
 * progenitors are re-indexed, how the count tables are filled and which inputs are refused. Inputs
 * are built as fixture_data and reach the code either through as_data_set and trimmed_record or
 * through the helper trimmed. The table-driven cases put their name into the failure messages,
 * which is how a failing row is found. Refusals are caught with raised_by and compared by message
 * text and exit code.
 */
#include "classic/engine/trim.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "classic/engine/analysis_state.hpp"
#include "support/classic_fixtures.hpp"
#include "support/raised.hpp"

namespace mutfreq::test {
namespace {

using rows = std::vector<std::vector<std::int32_t>>;

struct trim_case {
    const char *name;
    fixture_data data;
    // In the order entered, not sorted: sizes -3, -1, -2 stay in that order.
    std::vector<std::int32_t> kept_sizes;
    // Positions among the kept alleles, not the entered ones. With sizes 7, 2, 0, 1 and 7 dropped,
    // progenitors 0 and 1 sit at 1 and 2, not at 2 and 3.
    std::array<std::int32_t, 2> progenitor_indices;
    rows kept_seen; // [kept allele][run]
};

// Every used cell of seen and unseen holds the kept counts and the wells minus them; every other
// cell of the two tables is still zero.
void expect_real_tables(const analysis_record &st, const trim_case &c) {
    const auto runs = c.data.wells.size();
    // The loops run over the full table rather than the used corner, so a value written past the
    // kept alleles or the runs is noticed too.
    for (std::size_t a = 0; a < TABLE_DIM; ++a) {
        for (std::size_t r = 0; r < TABLE_DIM; ++r) {
            const bool used = a < c.kept_seen.size() && r < runs;
            // The expected rows are shorter than the table, so they may be indexed only where used
            // is true.
            const double seen = used ? c.kept_seen[a][r] : 0.0;
            const double unseen = used ? c.data.wells[r] - seen : 0.0;
            // A fatal assertion leaves this helper at the first wrong cell instead of reporting a
            // whole table; the caller then goes on to its next case.
            ASSERT_EQ(st.seen[a][r], seen) << c.name << ": allele " << a << ", run " << r;
            ASSERT_EQ(st.unseen[a][r], unseen) << c.name << ": allele " << a << ", run " << r;
        }
    }
}

TEST(TrimmedRecord, KeepsSeenAllelesAndProgenitorsAndIndexesTheProgenitors) {
    // 2^31 - 1: the counts big, big and 2 add up to 2^32, which is 0 in 32 bits and would make a
    // seen allele look unseen.
    const std::int32_t big = 2147483647;
    // An allele stays if its counts have a nonzero sum or if it is a progenitor. So 3 and -3 drop
    // allele 88, while a progenitor with 0 and 0 stays.
    const trim_case cases[] = {
        {"example: all seen, all kept",
         example_data_set(),
         {88, 94, 98},
         {1, 2},
         {{3, 5, 3}, {66, 60, 63}, {88, 55, 88}}},
        {"allele never seen and no progenitor is dropped",
         {{0.75, 1.0}, {120, 88}, {88, 90, 94, 98}, {94, 98}, {{3, 5}, {0, 0}, {66, 60}, {88, 55}}},
         {88, 94, 98},
         {1, 2},
         {{3, 5}, {66, 60}, {88, 55}}},
        {"progenitor never seen is kept",
         {{0.5, 2.0}, {100, 50}, {88, 94, 98}, {94, 98}, {{3, 5}, {0, 0}, {88, 50}}},
         {88, 94, 98},
         {1, 2},
         {{3, 5}, {0, 0}, {88, 50}}},
        {"homozygous subject: both entries become one index",
         {{0.75}, {120}, {88, 94, 98}, {94, 94}, {{3}, {66}, {0}}},
         {88, 94},
         {1, 1},
         {{3}, {66}}},
        {"sizes that are small numbers are matched as sizes",
         {{0.75}, {10}, {1, 0, 5}, {1, 5}, {{1}, {2}, {3}}},
         {1, 0, 5},
         {0, 2},
         {{1}, {2}, {3}}},
        {"sizes equal to indices, dropped allele in front",
         {{0.75}, {10}, {7, 2, 0, 1}, {0, 1}, {{0}, {4}, {5}, {6}}},
         {2, 0, 1},
         {1, 2},
         {{4}, {5}, {6}}},
        {"progenitors given in reverse allele order",
         {{0.75}, {10}, {88, 94, 98}, {98, 88}, {{1}, {0}, {3}}},
         {88, 98},
         {1, 0},
         {{1}, {3}}},
        {"negative allele sizes",
         {{0.75}, {10}, {-3, -1, -2}, {-1, -2}, {{1}, {2}, {0}}},
         {-3, -1, -2},
         {1, 2},
         {{1}, {2}, {0}}},
        {"counts whose sum is zero count as never seen",
         {{0.75, 0.75}, {10, 10}, {88, 90, 94}, {94, 94}, {{3, -3}, {1, 0}, {5, 5}}},
         {90, 94},
         {1, 1},
         {{1, 0}, {5, 5}}},
        {"counts whose 32-bit sum would wrap to zero are summed wide",
         {{0.75, 0.75, 0.75}, {big, big, 2}, {88, 94}, {94, 94}, {{big, big, 2}, {5, 5, 0}}},
         {88, 94},
         {1, 1},
         {{big, big, 2}, {5, 5, 0}}},
        {"one run, one allele", {{3.0}, {1}, {42}, {42, 42}, {{0}}}, {42}, {0, 0}, {{0}}},
    };
    for (const auto &c : cases) {
        const analysis_record st = trimmed_record(as_data_set(c.data));
        EXPECT_EQ(st.n_alleles, static_cast<std::int32_t>(c.kept_sizes.size())) << c.name;
        EXPECT_EQ(st.n_runs, static_cast<std::int32_t>(c.data.ge.size())) << c.name;
        EXPECT_EQ(st.allele_size, c.kept_sizes) << c.name;
        // The progenitors stay on record as sizes; only progenitor_index holds positions.
        EXPECT_EQ(st.progenitor, c.data.progenitors) << c.name;
        EXPECT_EQ(st.progenitor_index, c.progenitor_indices) << c.name;
        EXPECT_EQ(st.seen_count, c.kept_seen) << c.name;
        EXPECT_EQ(st.ge, c.data.ge) << c.name;
        EXPECT_EQ(st.wells, c.data.wells) << c.name;
        for (std::size_t r = 0; r < c.data.ge.size(); ++r) {
            // Doubling is exact in binary floating point, so the comparison needs no tolerance.
            EXPECT_EQ(st.model_ge[r], 2.0 * c.data.ge[r]) << c.name << ": run " << r;
        }
        expect_real_tables(st, c);
    }
}

TEST(TrimmedRecord, ExampleCellsAfterTrimming) {
    const analysis_record st = trimmed(example_data_set());
    EXPECT_EQ(st.ge[0], 0.75);
    EXPECT_EQ(st.model_ge[0], 1.5);
    // Allele 98 was seen in all 88 wells of run 3.
    EXPECT_EQ(st.seen[2][2], 88.0);
    EXPECT_EQ(st.unseen[2][2], 0.0);
    // Allele 88 in the second run: 120 wells less the 5 in which it was seen.
    EXPECT_EQ(st.unseen[0][1], 115.0);
}

// A data set with `runs` runs and `alleles` alleles, the first `seen_alleles` of which were seen
// once in every run; the progenitors are the first two alleles.
fixture_data wide_data_set(int runs, int alleles, int seen_alleles) {
    fixture_data data;
    data.ge.assign(runs, 0.75);
    data.wells.assign(runs, 10);
    for (int a = 0; a < alleles; ++a) {
        data.sizes.push_back(100 + a);
        // Builds a row of `runs` equal counts, all 1 or all 0.
        data.seen.emplace_back(runs, a < seen_alleles ? 1 : 0);
    }
    // Needs at least two alleles. With seen_alleles at 2 or more, both progenitors are seen
    // anyway, so the number of kept alleles is exactly seen_alleles.
    data.progenitors = {100, 101};
    return data;
}

struct capacity_case {
    const char *name;
    int runs;
    int alleles;
    int seen_alleles;
    const char *refusal; // nullptr: the data set fits
};

TEST(TrimmedRecord, RefusesDataSetsThatDoNotFitTheTables) {
    // The run limit applies to what was entered, the allele limit to what is left after trimming:
    // 60 alleles with 50 seen fit, and with 51 seen the message names 51, not 60.
    const capacity_case cases[] = {
        {"50 runs fit", 50, 3, 3, nullptr},
        {"51 runs", 51, 3, 3, "error: 51 runs entered; at most 50 can be analysed\n"},
        {"50 alleles fit", 1, 50, 50, nullptr},
        {"60 alleles entered, 50 kept", 2, 60, 50, nullptr},
        {"51 alleles kept", 1, 51, 51,
         "error: 51 alleles remain after trimming; at most 50 can be analysed\n"},
        {"60 alleles entered, 51 kept", 1, 60, 51,
         "error: 51 alleles remain after trimming; at most 50 can be analysed\n"},
    };
    for (const auto &c : cases) {
        // Converted outside raised_by, so that only an error from trimmed_record itself can count
        // as the refusal.
        const data_set data = as_data_set(wide_data_set(c.runs, c.alleles, c.seen_alleles));
        analysis_record st{};
        const auto error = raised_by([&] { st = trimmed_record(data); });
        if (c.refusal != nullptr) {
            ASSERT_TRUE(error.has_value()) << c.name;
            EXPECT_EQ(error->classic_message, c.refusal) << c.name;
            EXPECT_EQ(error->exit_code, 1) << c.name;
        } else {
            ASSERT_FALSE(error.has_value()) << c.name << ": " << error->classic_message;
            EXPECT_EQ(st.n_alleles, c.seen_alleles) << c.name;
            // The last used cell, for example [49][0] for 50 alleles in one run, shows that the
            // data reach the edge of the table.
            EXPECT_EQ(st.seen[st.n_alleles - 1][st.n_runs - 1], 1) << c.name;
        }
    }
}

TEST(TrimmedRecord, RefusesAProgenitorThatIsNoAlleleSize) {
    fixture_data data = example_data_set();
    // 94 is an allele of the example and 99 is not, so the message has to pick out the second
    // entry.
    data.progenitors = {94, 99};
    const auto error = raised_by([&data] { trimmed(data); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->classic_message, "error: progenitor size 99 is not among the allele sizes\n");
    EXPECT_EQ(error->exit_code, 1);
}

} // namespace
} // namespace mutfreq::test
