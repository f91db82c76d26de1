// The typed result of compare and its tables: the comparisons table has the test of all subjects
// and then every pair, each cell that of the test it stands for; with a level, each subject's
// share and each pair's contrasts are figures with their likelihood intervals, and the fractions
// table shows the shares, a share that is only bounded marked as such.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/comparison_result.hpp"

namespace mutfreq {
namespace {

// Two runs of 48 wells, progenitors 10 and 20, the mutant 30 seen in the wells given.
data_set two_by_48(std::int32_t mutant_run1, std::int32_t mutant_run2, std::int32_t p1 = 20,
                   std::int32_t p2 = 30) {
    // The counts have one row per allele in the order 10, 20, 30 and one column per run:
    // two_by_48(1, 3) gives 20 and 30 of 48 wells for 10, 25 and 35 for 20, and 1 and 3 for 30.
    return {"",         {10, 20, 30}, {10, 20},
            {0.5, 1.0}, {48, 48},     {{p1, p2}, {25, 35}, {mutant_run1, mutant_run2}}};
}

// Finds a column by its header, so the checks do not depend on column order. A missing name is
// recorded as a failure and 0 is returned, so that the test goes on to its other checks.
std::size_t column_of(const result_table &table, const std::string &name) {
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        if (table.columns[c] == name) {
            return c;
        }
    }
    ADD_FAILURE() << table.name << " has no column " << name;
    return 0;
}

// Runs the comparison without and with a level and holds the tables against the numbers
// compare_fractions returned, by exact equality, so a cell filled from the wrong member or pair
// shows up.
TEST(ComparisonResult, TablesHoldTheTestsAndTheShares) {
    // The third subject's progenitor 10 is seen in every well: its fraction is only bounded.
    const std::vector<data_set> subjects = {two_by_48(1, 3), two_by_48(4, 9),
                                            two_by_48(0, 1, 48, 48)};
    const std::vector<std::string> names = {"a", "b", "c"};
    for (const bool with_level : {false, true}) {
        SCOPED_TRACE(with_level ? "level 0.9" : "no level");
        const auto tested = inference::compare_fractions(
            subjects, {}, {}, with_level ? std::optional(0.9) : std::nullopt);
        ASSERT_TRUE(tested) << tested.refused().message;
        const comparison_result result = make_comparison_result(names, "", *tested);
        const std::vector<result_table> tables = comparison_tables(result);
        // The fractions table exists only with a level; this is asserted because tables[1] is read
        // below.
        ASSERT_EQ(tables.size(), with_level ? 2u : 1u);
        const result_table &comparisons = tables[0];
        // One row for the test of all subjects plus one per pair: three subjects make 3 pairs,
        // hence 4 rows.
        ASSERT_EQ(comparisons.rows.size(), 1 + tested->pairs.size());

        struct pair_column {
            const char *name;
            double inference::pair_test::*member;
        };
        const pair_column pair_columns[] = {
            {"statistic", &inference::pair_test::statistic},
            {"p_two_sided", &inference::pair_test::p_two_sided},
            {"p_two_sided_holm", &inference::pair_test::p_two_sided_holm},
            {"p_first_greater_holm", &inference::pair_test::p_first_greater_holm},
            {"p_first_less_holm", &inference::pair_test::p_first_less_holm},
            {"p_chi_square_first_less", &inference::pair_test::p_chi_square_first_less},
        };
        EXPECT_EQ(comparisons.rows[0][column_of(comparisons, "comparison")].text, "all");
        // Three subjects tested for one common fraction leave 3 - 1 = 2 degrees of freedom.
        EXPECT_EQ(comparisons.rows[0][column_of(comparisons, "df")].integer, 2);
        // Holm's adjustment is made over the pairs, so the row for all subjects has none.
        EXPECT_TRUE(comparisons.rows[0][column_of(comparisons, "p_two_sided_holm")].is_na());
        for (std::size_t p = 0; p < tested->pairs.size(); ++p) {
            const inference::pair_test &pair = tested->pairs[p];
            const std::vector<result_cell> &row = comparisons.rows[p + 1];
            EXPECT_EQ(row[column_of(comparisons, "first")].text, names[pair.first]);
            EXPECT_EQ(row[column_of(comparisons, "second")].text, names[pair.second]);
            for (const pair_column &c : pair_columns) {
                EXPECT_EQ(row[column_of(comparisons, c.name)].number, pair.*c.member)
                    << "pair " << p << " " << c.name;
            }
            const result_cell &ratio = row[column_of(comparisons, "ratio_upper")];
            // The ratio_upper column is there without a level too, but holds NA, and there is no
            // interval to check further.
            if (!with_level) {
                EXPECT_TRUE(ratio.is_na());
                continue;
            }
            const interval &range = likelihood_range(result.contrasts[p].ratio);
            // An interval end has a cell kind of its own because it may be unbounded, which a
            // plain number does not say.
            EXPECT_EQ(ratio.kind, result_cell::type::end);
            EXPECT_EQ(ratio.number, range.upper.extended());
            EXPECT_EQ(likelihood_range(result.contrasts[p].difference).lower.extended(),
                      pair.difference.likelihood_interval.lower.extended());
        }
        if (!with_level) {
            EXPECT_TRUE(result.shares.empty());
            continue;
        }
        const result_table &fractions = tables[1];
        ASSERT_EQ(fractions.rows.size(), subjects.size());
        for (std::size_t s = 0; s < subjects.size(); ++s) {
            const inference::subject_share &share = tested->shares[s];
            const figure &f = result.shares[s];
            // A null here means no likelihood interval, so the test must stop before the pointer
            // is dereferenced.
            ASSERT_NE(f.by(interval_method::likelihood), nullptr);
            EXPECT_EQ(f.by(interval_method::likelihood)->level, 0.9);
            EXPECT_EQ(f.estimate, share.share.estimate);
            const std::vector<result_cell> &row = fractions.rows[s];
            EXPECT_EQ(row[column_of(fractions, "subject")].text, names[s]);
            EXPECT_EQ(row[column_of(fractions, "upper")].number,
                      share.share.likelihood_interval.upper.extended());
            // Only c, with progenitor 10 in 48 of 48 wells in both runs, has a share that is
            // merely bounded; in a and b it is seen in 20 and 30.
            EXPECT_EQ(row[column_of(fractions, "bound_only")].boolean, s == 2) << names[s];
        }
    }
}

} // namespace
} // namespace mutfreq
