/*
 * Reads the shared analysis_state record and requires its counts, seeds, tables, estimates and
 * sums to be zero and its lists to be empty. Members of one type are gathered as pointers to
 * members and checked in a common loop through st.*member. The lists are kept by hand, so a member
 * added to the record is checked only once it is named here.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "state/analysis_state.hpp"

namespace mutfreq::test {
namespace {

// Nothing in the record is ever reset, so every analysis relies on the zero it starts with. This
// file's tests must run before anything in this executable writes to the record.
TEST(AnalysisState, EverythingIsZeroAtStart) {
    const analysis_record &st = analysis_state;
    EXPECT_EQ(st.n_runs, 0);
    EXPECT_EQ(st.n_alleles, 0);
    EXPECT_TRUE(st.ge.empty());
    EXPECT_TRUE(st.replicates.empty());
    EXPECT_TRUE(st.allele_size.empty());
    EXPECT_TRUE(st.seen_count.empty());
    EXPECT_EQ(st.progenitor[0], 0);
    EXPECT_EQ(st.progenitor[1], 0);
    EXPECT_EQ(st.rng_seed1, 0);
    EXPECT_EQ(st.rng_seed2, 0);
    EXPECT_EQ(st.prob_floor, 0.0);

    // The list compiles only while its members share one type, so a table of another shape needs a
    // list of its own. The ASSERT in the loop stops at the first cell that is not zero, which
    // avoids a failure for each remaining cell.
    const auto tables = {&analysis_record::seen, &analysis_record::unseen,
                         &analysis_record::seen_prob, &analysis_record::boot_seen,
                         &analysis_record::boot_unseen};
    for (const auto table : tables) {
        for (const auto &row : st.*table) {
            for (const double cell : row) {
                ASSERT_EQ(cell, 0.0);
            }
        }
    }

    // Estimates and accumulators, both slots.
    const auto vectors = {
        &analysis_record::lambda0,       &analysis_record::lambda,
        &analysis_record::lambda_var,    &analysis_record::lambda_se,
        &analysis_record::prop,          &analysis_record::prop_var,
        &analysis_record::prop_se,       &analysis_record::prop_asin,
        &analysis_record::prop_asin_var, &analysis_record::prop_asin_se,
        &analysis_record::sum_lambda,    &analysis_record::sumsq_lambda,
        &analysis_record::sum_prop,      &analysis_record::sumsq_prop,
        &analysis_record::sum_prop_asin, &analysis_record::sumsq_prop_asin,
    };
    // Here the outer index is the slot and the inner one the value within it, so both slots are
    // covered without naming them.
    for (const auto vector : vectors) {
        for (const auto &slot : st.*vector) {
            for (const double value : slot) {
                ASSERT_EQ(value, 0.0);
            }
        }
    }
    const auto scalars = {
        &analysis_record::total_lambda,  &analysis_record::total_var,
        &analysis_record::total_se,      &analysis_record::mf,
        &analysis_record::mf_var,        &analysis_record::mf_se,
        &analysis_record::mf_asin,       &analysis_record::mf_asin_var,
        &analysis_record::mf_asin_se,    &analysis_record::sum_total,
        &analysis_record::sumsq_total,   &analysis_record::sum_mf,
        &analysis_record::sumsq_mf,      &analysis_record::sum_mf_asin,
        &analysis_record::sumsq_mf_asin,
    };
    // These members hold one number per slot, so the two slots are indexed by name. EXPECT lets
    // the loop go on to the remaining members after a failure.
    for (const auto scalar : scalars) {
        EXPECT_EQ((st.*scalar)[OBSERVED], 0.0);
        EXPECT_EQ((st.*scalar)[REPLICATE], 0.0);
    }
}

} // namespace
} // namespace mutfreq::test
