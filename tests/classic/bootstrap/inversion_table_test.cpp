#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "classic/bootstrap/inversion_table.hpp"
#include "classic/bootstrap/uniform.hpp"

namespace mutfreq::test {
namespace {

struct cell {
    std::int32_t n;
    double p; // at most 1/2, n p below 30: the cells that are drawn by inversion
};

// Small and large n, p from 0 to a mean just below 30, and n = 2^31 - 1.
constexpr cell CELLS[] = {
    {96, 0.0},
    {96, 1e-9},
    {96, 0.01},
    {96, 1.0 / 12},
    {96, 0.25},
    {96, 0.31},
    {1, 0.5},
    {7, 0.5},
    {59, 0.5},
    {1000, 0.0299},
    {std::numeric_limits<std::int32_t>::max(), 1.3e-8},
};

inversion_terms terms_of(const cell &c) {
    const double q = 1 - c.p;
    const double r = c.p / q;
    return {std::pow(q, c.n), r, r * (static_cast<double>(c.n) + 1)};
}

inversion_table formed_table(const inversion_terms &terms) {
    inversion_table table{};
    form_inversion_table(terms, table);
    return table;
}

// The counts of the sequential search and of the table for the deviate u, from the same state of
// the generator (the sequential search draws again past the count 111); both must also leave the
// generator in the same state.
void expect_same_count(const inversion_terms &terms, const inversion_table &table, double u,
                       const cell &c, uniform_state &generator) {
    const uniform_state start = generator;
    const std::int64_t sequential = sequential_count(terms, u, generator);
    const uniform_state end = generator;
    generator = start;
    ASSERT_EQ(table_count(terms, table, u, generator), sequential)
        << "n " << c.n << ", p " << c.p << ", u " << u;
    ASSERT_TRUE(generator == end) << "n " << c.n << ", p " << c.p << ", u " << u;
}

TEST(InversionTable, EachBoundIsTheLeastDeviateThatGoesPastItsCount) {
    uniform_state generator{};
    seed_uniform(generator, 5);
    for (const cell &c : CELLS) {
        const inversion_terms terms = terms_of(c);
        const inversion_table table = formed_table(terms);
        ASSERT_GE(table.formed, 1);
        ASSERT_LE(table.formed, inversion_table::SIZE);
        EXPECT_EQ(table.covered, table.bound[table.formed - 1]);
        EXPECT_TRUE(table.covered >= inversion_table::COVERED_SHARE ||
                    table.formed == inversion_table::SIZE);
        for (int j = 1; j < table.formed; ++j) {
            EXPECT_LE(table.bound[j - 1], table.bound[j]) << "n " << c.n << ", p " << c.p;
        }
        for (int j = table.formed; j < inversion_table::SIZE; ++j) {
            EXPECT_EQ(table.bound[j], HUGE_VAL);
        }
        for (int j = 0; j < table.formed; ++j) {
            const double bound = table.bound[j];
            ASSERT_GT(bound, 0.0);
            if (bound > 1) {
                continue; // no deviate goes past j
            }
            // At the bound the search goes past j, one double below it stops at j or before. (The
            // last bound may lie where the search runs out and starts again with a fresh deviate.)
            const double below = std::nextafter(bound, 0.0);
            if (j < table.formed - 1) {
                EXPECT_GT(sequential_count(terms, bound, generator), j)
                    << "n " << c.n << ", p " << c.p;
                EXPECT_LE(sequential_count(terms, below, generator), j)
                    << "n " << c.n << ", p " << c.p;
            }
            expect_same_count(terms, table, bound, c, generator);
            expect_same_count(terms, table, below, c, generator);
        }
    }
}

TEST(InversionTable, GivesTheSequentialCountForEveryDeviate) {
    uniform_state generator{};
    seed_uniform(generator, 123);
    for (const cell &c : CELLS) {
        const inversion_terms terms = terms_of(c);
        const inversion_table table = formed_table(terms);
        // The deviates of the stream, which include some at or above the last bound (left to the
        // sequential search), and a grid up to the largest deviate the generator gives.
        for (int i = 0; i < 20000; ++i) {
            expect_same_count(terms, table, uniform_deviate(generator), c, generator);
        }
        for (int i = 1; i <= 4096; ++i) {
            expect_same_count(terms, table, i / 4096.0 * 0.99999999, c, generator);
        }
    }
}

} // namespace
} // namespace mutfreq::test
