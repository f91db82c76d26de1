/*
 * Prints count tables and compares the text, then builds tables of given shapes and checks how
 * many rows they have and how long each row is. A table is indexed by allele first and run second
 * while a printed line holds one run, so the expected text is the transpose of the initializer.
 */
#include "classic/count_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace mutfreq::test {
namespace {

TEST(PrintCountTable, OneLinePerRunOfTabTerminatedCounts) {
    struct layout_case {
        count_table table; // [allele][run]
        const char *printed;
    };
    const layout_case cases[] = {
        {{{1, 2}, {30, 40}, {-5, 600}}, "1\t30\t-5\t\n2\t40\t600\t\n"},
        {{{2147483647}}, "2147483647\t\n"},
        {{{3, 5, 3}, {66, 60, 63}, {88, 55, 88}}, "3\t66\t88\t\n5\t60\t55\t\n3\t63\t88\t\n"},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStdout();
        print_count_table(c.table, static_cast<std::int32_t>(c.table[0].size()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

TEST(AllocCountTable, MakesCountRowsOfNRunsEach) {
    struct shape_case {
        std::int32_t runs;
        std::int32_t count;
        std::size_t rows;
    };
    // A count of zero or below gives a table without rows. Zero runs with a count of 2 gives two
    // rows of length 0.
    const shape_case cases[] = {
        {4, 3, 3}, {1, 1, 1}, {50, 60, 60}, {3, 0, 0}, {3, -1, 0}, {0, 2, 2},
    };
    for (const auto &c : cases) {
        const std::optional<count_table> table = alloc_count_table(c.count, c.runs);
        ASSERT_TRUE(table.has_value()) << c.runs << " runs, " << c.count << " rows";
        ASSERT_EQ(table->size(), c.rows) << c.runs << " runs, " << c.count << " rows";
        for (const auto &row : *table) {
            EXPECT_EQ(row.size(), static_cast<std::size_t>(c.runs));
        }
    }
}

// With 0 rows asked for, no row has to be made, so even -1 runs yields a table.
TEST(AllocCountTable, ReportsARowThatCannotBeMadeByReturningNothing) {
    EXPECT_FALSE(alloc_count_table(2, -1).has_value());
    EXPECT_TRUE(alloc_count_table(0, -1).has_value());
}

} // namespace
} // namespace mutfreq::test
