/*
 * Feeds small data sets to validate_data_set and check_counts and compares the first problem
 * reported, then checks the helpers for progenitors, saturation and the chance of being seen. Each
 * case is written as a fixture_data and turned into a data_set by as_data_set. Its braces hold, in
 * order, the ge of each run, the wells of each run, the allele sizes, the two progenitor sizes and
 * one row of seen counts per allele.
 */
#include "state/data_set.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "support/fixtures.hpp"

namespace mutfreq::test {
namespace {

// One row of the table. The allele and run count from 0, with -1 where the problem concerns no
// single one, while the message counts from 1: allele 1 and run 1 here read as "allele 2 in run
// 2". For a valid case these members are not compared.
struct validation_case {
    const char *name;
    fixture_data data;
    std::optional<data_field> field; // empty: valid
    int allele;
    int run;
    const char *message;
};

// The first problem in the batch record's order, with the field, the allele and run it concerns
// (from 0) and the sentence a reader prints.
TEST(ValidateDataSet, ReportsTheFirstProblemWithItsPlace) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Builds a homozygous set with one allele, seen in 1 of 10 wells in each run, so that the
    // number of runs is the only thing that can be refused. The count table starts with one empty
    // row, which keeps seen[0] valid and the table in shape even for 0 runs.
    const auto runs_of = [](int runs) {
        fixture_data data{{}, {}, {88}, {88, 88}, {{}}};
        for (int r = 0; r < runs; ++r) {
            data.ge.push_back(1);
            data.wells.push_back(10);
            data.seen[0].push_back(1);
        }
        return data;
    };
    // clang-format off
    const validation_case cases[] = {
        {"the example", example_data_set(), {}, -1, -1, ""},
        {"50 runs", runs_of(50), {}, -1, -1, ""},
        {"homozygous, one allele", {{0.5}, {10}, {88}, {88, 88}, {{0}}}, {}, -1, -1, ""},
        {"no runs", runs_of(0), data_field::run_count, -1, -1,
         "the number of runs must be between 1 and 50, not 0"},
        {"51 runs", runs_of(51), data_field::run_count, -1, -1,
         "the number of runs must be between 1 and 50, not 51"},
        {"wells for one run of two", {{1, 1}, {10}, {88}, {88, 88}, {{1, 1}}}, data_field::shape,
         -1, -1, "1 numbers of wells are given for 2 runs"},
        {"two rows for one allele", {{1}, {10}, {88}, {88, 88}, {{1}, {2}}}, data_field::shape, -1,
         -1, "the count table has 2 rows for 1 alleles"},
        {"a row of three counts for two runs", {{1, 1}, {10, 10}, {88, 94}, {88, 94},
         {{1, 1}, {1, 1, 1}}}, data_field::shape, 1, -1, "allele 2 has 3 counts for 2 runs"},
        {"no alleles", {{1}, {10}, {}, {88, 88}, {}}, data_field::progenitor, -1, -1,
         "progenitor size 88 is not among the allele sizes"},
        {"second progenitor no allele", {{1}, {10}, {88, 94}, {88, 95}, {{1}, {1}}},
         data_field::progenitor, -1, -1, "progenitor size 95 is not among the allele sizes"},
        {"ge 0 in run 2", {{1, 0}, {10, 10}, {88}, {88, 88}, {{1, 1}}}, data_field::ge, -1, 1,
         "the ge of run 2 must be a finite number above 0, not 0.000000"},
        {"ge -0", {{-0.0}, {10}, {88}, {88, 88}, {{1}}}, data_field::ge, -1, 0,
         "the ge of run 1 must be a finite number above 0, not -0.000000"},
        {"ge inf", {{inf}, {10}, {88}, {88, 88}, {{1}}}, data_field::ge, -1, 0,
         "the ge of run 1 must be a finite number above 0, not inf"},
        {"ge nan", {{nan}, {10}, {88}, {88, 88}, {{1}}}, data_field::ge, -1, 0,
         "the ge of run 1 must be a finite number above 0, not nan"},
        {"the progenitor before the ge", {{0}, {10}, {88}, {90, 88}, {{1}}},
         data_field::progenitor, -1, -1, "progenitor size 90 is not among the allele sizes"},
        {"a size twice", {{1}, {10}, {88, 94, 88}, {88, 94}, {{1}, {1}, {1}}},
         data_field::allele_size, 2, -1,
         "the size of allele 3 must differ from the other allele sizes, not 88 (the size of "
         "allele 1)"},
        {"a size twice before a missing progenitor", {{1}, {10}, {88, 88}, {94, 94}, {{1}, {1}}},
         data_field::allele_size, 1, -1,
         "the size of allele 2 must differ from the other allele sizes, not 88 (the size of "
         "allele 1)"},
        {"0 wells in run 2", {{1, 1}, {10, 0}, {88}, {88, 88}, {{1, 0}}}, data_field::wells, -1, 1,
         "the number of wells of run 2 must be at least 1, not 0"},
        {"the ge of a run before its wells", {{0}, {0}, {88}, {88, 88}, {{0}}}, data_field::ge, -1,
         0, "the ge of run 1 must be a finite number above 0, not 0.000000"},
        {"a count above the wells", {{1, 1}, {10, 10}, {88, 94}, {88, 94}, {{1, 1}, {4, 11}}},
         data_field::seen_count, 1, 1,
         "the seen count of allele 2 in run 2 must be between 0 and the 10 wells of the run, not "
         "11"},
        {"a negative count", {{1}, {10}, {88, 94}, {88, 94}, {{-1}, {4}}}, data_field::seen_count,
         0, 0,
         "the seen count of allele 1 in run 1 must be between 0 and the 10 wells of the run, not "
         "-1"},
        {"every well seen", {{1}, {10}, {88, 94}, {88, 94}, {{10}, {0}}}, {}, -1, -1, ""},
    };
    // clang-format on
    for (const auto &c : cases) {
        // Names the case in the failures below, which would otherwise show only the values that
        // differ.
        SCOPED_TRACE(c.name);
        // Cases with two faults fix the order of the checks: a repeated size is reported before a
        // missing progenitor, a missing progenitor before a ge of 0, and the ge of a run before
        // its wells. Reordering the checks in validate_data_set changes which problem comes first
        // and fails these cases.
        const std::optional<data_problem> problem = validate_data_set(as_data_set(c.data));
        // This has to be an ASSERT: once both sides agree, a problem found means that c.field
        // holds a value and can be dereferenced below. A mismatch ends the whole test, so the
        // later cases do not run.
        ASSERT_EQ(problem.has_value(), c.field.has_value());
        if (problem) {
            EXPECT_EQ(problem->field, *c.field);
            EXPECT_EQ(problem->allele, c.allele);
            EXPECT_EQ(problem->run, c.run);
            EXPECT_EQ(problem->message, c.message);
        }
        // check_counts is the same rule without the sizes and the progenitors: it finds the same
        // first problem wherever that problem is not one of theirs.
        if (!problem || (problem->field != data_field::allele_size &&
                         problem->field != data_field::progenitor)) {
            // Valid sets are included, so check_counts must accept them as well. The message alone
            // is compared, as it already carries the place and the offending value.
            const std::optional<data_problem> counts = check_counts(as_data_set(c.data));
            ASSERT_EQ(counts.has_value(), problem.has_value());
            if (counts) {
                EXPECT_EQ(counts->message, problem->message);
            }
        }
    }
    // A progenitor missing from the list is the likelihood model's allele seen in no well.
    EXPECT_FALSE(check_counts(as_data_set({{1}, {10}, {88, 94}, {88, 95}, {{1}, {1}}})));
}

// Three alleles in two runs of 10 and 20 wells: 88 is seen in 0 and 3 of them, 94 in all 10 and
// all 20, and 98 in 10 and 19. Note that is_progenitor takes an allele size, while saturated takes
// the allele's index.
TEST(DataSetHelpers, ProgenitorsSaturationAndTheChanceOfBeingSeen) {
    const data_set data =
        as_data_set({{1, 2}, {10, 20}, {88, 94, 98}, {94, 98}, {{0, 3}, {10, 20}, {10, 19}}});
    EXPECT_FALSE(is_progenitor(data, 88));
    EXPECT_TRUE(is_progenitor(data, 94));
    EXPECT_TRUE(is_progenitor(data, 98));
    EXPECT_FALSE(saturated(data, 0));
    // An allele is saturated only when its count equals the wells in every run: 10 of 10 and 20 of
    // 20 here.
    EXPECT_TRUE(saturated(data, 1));
    EXPECT_FALSE(saturated(data, 2)); // one well short in run 2

    // P(seen) = 1 - exp(-2 rate ge); at small means 1 - exp(-m) would lose every digit.
    EXPECT_DOUBLE_EQ(seen_probability(copies_per_well(0.25, 2)), 1 - std::exp(-1.0));
    // The mean is 2 * 1e-20 * 0.5 = 1e-20. In double precision exp(-1e-20) rounds to 1, so the
    // plain formula would give 0, whereas the true chance at so small a mean is the mean itself.
    EXPECT_DOUBLE_EQ(seen_probability(copies_per_well(1e-20, 0.5)), 1e-20);
    // A rate of 0 must give exactly 0, so this is compared without a tolerance.
    EXPECT_EQ(seen_probability(copies_per_well(0, 0.75)), 0.0);
}

} // namespace
} // namespace mutfreq::test
