/*
 * Checks the figures derived from the allele rates: total, shares and mutant fraction, with their
 * variances, standard errors and arcsine transforms. Some tests run the whole estimate from counts
 * through estimated; others set rates by hand and call allele_shares and then mutant_fraction.
 * Expected moments come from share_of, which works from the gradient in long double. Exact
 * comparisons are kept for values that repeat the same double operations or are exact by
 * construction, and tolerances for those reached by another formula. The last test also checks
 * which result slot and which count tables are used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "classic/engine/analysis_state.hpp"
#include "classic/estimate/summary.hpp"
#include "support/classic_fixtures.hpp"

namespace mutfreq::test {
namespace {

const double PI = std::acos(-1.0);

struct share_moments {
    long double value;
    long double variance;
};

// Delta-method moments of sum_{j in part} lambda_j / sum_j lambda_j for independent rates, from the
// gradient: d/dlambda_j = (S - P)/S^2 for j in the part, -P/S^2 otherwise (P the part's rate).
share_moments share_of(const std::vector<double> &lambda, const std::vector<double> &var,
                       const std::set<std::size_t> &part) {
    // The gradient needs the finished total and the finished part, hence a first pass for the sums
    // and a second for the variance. The total must not be zero, as both results divide by it.
    long double total = 0;
    long double in_part = 0;
    for (std::size_t j = 0; j < lambda.size(); ++j) {
        total += lambda[j];
        if (part.contains(j)) {
            in_part += lambda[j];
        }
    }
    long double variance = 0;
    for (std::size_t j = 0; j < lambda.size(); ++j) {
        // With rates 0.25 and 0.75 and the first as the part, S is 1 and P is 0.25, so the
        // gradients are 0.75 and -0.25. An empty part gives a share and a variance of 0.
        const long double gradient =
            (part.contains(j) ? total - in_part : -in_part) / (total * total);
        variance += gradient * gradient * var[j];
    }
    return {in_part / total, variance};
}

// The mutant alleles: every allele that is neither progenitor.
std::set<std::size_t> mutants(std::size_t alleles, int p1, int p2) {
    std::set<std::size_t> part;
    for (std::size_t j = 0; j < alleles; ++j) {
        // Equal p1 and p2 exclude a single index: three alleles with progenitors 1 and 1 leave 0
        // and 2.
        if (j != static_cast<std::size_t>(p1) && j != static_cast<std::size_t>(p2)) {
            part.insert(j);
        }
    }
    return part;
}

void expect_close(long double got, long double want, long double rel_tol) {
    // The added 1e-300 keeps the tolerance above zero when the expected value is 0; the result
    // must then be 0 for all practical purposes.
    EXPECT_NEAR(static_cast<double>(got), static_cast<double>(want),
                static_cast<double>(rel_tol * std::fabs(want)) + 1e-300);
}

std::vector<double> slot_vector(const analysis_record &st, const allele_vector &v, int slot) {
    // Cut to the kept alleles, so that the unused tail of the slot does not enter the sums in
    // share_of.
    return {v[slot].begin(), v[slot].begin() + st.n_alleles};
}

// The record of the data set, trimmed, with slot OBSERVED estimated.
analysis_record estimated(const fixture_data &data) {
    analysis_record st = trimmed(data);
    // Scratch space for this one call; the results are left in the record.
    rate_workspace work{};
    compute_estimates(st, work, OBSERVED);
    return st;
}

TEST(Summary, BuiltInExampleSharesTotalAndMutantFraction) {
    const analysis_record st = estimated(example_data_set());
    const int s = OBSERVED;
    ASSERT_EQ(st.n_alleles, 3);
    const std::vector<double> lambda = slot_vector(st, st.lambda, s);
    const std::vector<double> var = slot_vector(st, st.lambda_var, s);

    // Added up in allele order from zero. The exact comparisons with the record below rely on
    // that, since another order could round differently.
    double total = 0;
    double total_var = 0;
    double sum_of_se = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(st.lambda_se[s][k], std::sqrt(var[k]));
        const share_moments share = share_of(lambda, var, {k});
        expect_close(st.prop[s][k], share.value, 1e-15L);
        expect_close(st.prop_var[s][k], share.variance, 1e-12L);
        EXPECT_EQ(st.prop_se[s][k], std::sqrt(st.prop_var[s][k]));
        EXPECT_EQ(st.prop_asin[s][k], std::asin(st.prop[s][k]));
        const long double p = st.prop[s][k];
        expect_close(st.prop_asin_var[s][k], share.variance / (p * (1 - p)), 1e-12L);
        EXPECT_EQ(st.prop_asin_se[s][k], std::sqrt(st.prop_asin_var[s][k]));
        total += lambda[k];
        total_var += var[k];
        sum_of_se += std::sqrt(var[k]);
    }
    EXPECT_EQ(st.total_lambda[s], total);
    EXPECT_EQ(st.total_var[s], total_var);
    EXPECT_EQ(st.total_se[s], std::sqrt(total_var));
    // Independent errors add as squares, so the total's standard error is well below the plain sum
    // of the errors; for three equal ones the ratio is about 1.73. The factor 1.25 tells the two
    // apart.
    EXPECT_GT(sum_of_se, 1.25 * st.total_se[s]);

    // Progenitors 94 and 98: allele 88 is the only mutant.
    ASSERT_EQ(st.progenitor_index[0], 1);
    ASSERT_EQ(st.progenitor_index[1], 2);
    const share_moments mf = share_of(lambda, var, {0});
    // With a single mutant the fraction equals that allele's share. It is reached by subtracting
    // the progenitor rates, which costs some digits, hence a wider tolerance than for the shares.
    expect_close(st.mf[s], st.prop[s][0], 1e-13L);
    expect_close(st.mf_var[s], mf.variance, 1e-12L);
    EXPECT_EQ(st.mf_se[s], std::sqrt(st.mf_var[s]));
    EXPECT_EQ(st.mf_asin[s], std::asin(st.mf[s]));
    // The arcsine of a small share exceeds the share by about share^3 / 6.
    EXPECT_GT(st.mf_asin[s], st.mf[s]);
    // Dividing by 5 instead of 6 leaves room for the later terms of the arcsine series, which are
    // tiny for a small share.
    EXPECT_LT(st.mf_asin[s] - st.mf[s], std::pow(st.mf[s], 3.0) / 5);
    const long double m = st.mf[s];
    expect_close(st.mf_asin_var[s], mf.variance / (m * (1 - m)), 1e-12L);
    EXPECT_EQ(st.mf_asin_se[s], std::sqrt(st.mf_asin_var[s]));
}

// Rates and variances given directly, so that the share formulas are tested without the rate
// solver.
struct hand_set_case {
    const char *label;
    std::vector<double> lambda;
    std::vector<double> var;
    int p1;
    int p2;
};

TEST(Summary, SharesAndMutantFractionFollowTheDeltaMethod) {
    // In the case without a mutant, the rates add up to exactly 1 and the variances are 2^-10 and
    // 2^-9. All are exact in binary, so the terms can cancel completely, as the expected 0
    // demands.
    const hand_set_case cases[] = {
        {"two progenitors, two mutants", {0.02, 0.7, 0.5, 0.1}, {1e-4, 4e-3, 3e-3, 5e-4}, 1, 2},
        {"progenitors given in either order",
         {0.02, 0.7, 0.5, 0.1},
         {1e-4, 4e-3, 3e-3, 5e-4},
         2,
         1},
        // A homozygous subject: its one progenitor rate is subtracted once.
        {"homozygous", {0.02, 0.7, 0.5}, {1e-4, 4e-3, 3e-3}, 1, 1},
        {"homozygous, progenitor first", {0.9, 0.05, 0.3}, {2e-3, 1e-4, 1e-3}, 0, 0},
        {"a never-seen progenitor with variance 0", {0.03, 0.8, 1e-5}, {2e-4, 5e-3, 0}, 1, 2},
        {"no mutant", {0.25, 0.75}, {0.0009765625, 0.001953125}, 0, 1},
    };
    // The replicate slot is filled here so that the observed slot can be checked for stray writes
    // at the end.
    const int s = REPLICATE;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        analysis_record st{};
        st.n_alleles = static_cast<std::int32_t>(c.lambda.size());
        st.progenitor_index = {c.p1, c.p2};
        for (std::size_t k = 0; k < c.lambda.size(); ++k) {
            st.lambda[s][k] = c.lambda[k];
            st.lambda_var[s][k] = c.var[k];
        }
        allele_shares(st, s);
        mutant_fraction(st, s);

        for (std::size_t k = 0; k < c.lambda.size(); ++k) {
            SCOPED_TRACE(k);
            const share_moments share = share_of(c.lambda, c.var, {k});
            expect_close(st.prop[s][k], share.value, 1e-15L);
            expect_close(st.prop_var[s][k], share.variance, 1e-12L);
            EXPECT_EQ(st.prop_se[s][k], std::sqrt(st.prop_var[s][k]));
        }
        // For the homozygous rates 0.02, 0.7 and 0.5 the part is alleles 0 and 2, giving 0.52 /
        // 1.22. Taking 0.7 off twice would make the fraction negative. Swapped progenitors give
        // the same set and so the same expectation.
        const share_moments mf = share_of(c.lambda, c.var, mutants(c.lambda.size(), c.p1, c.p2));
        expect_close(st.mf[s], mf.value, 1e-14L);
        expect_close(st.mf_var[s], mf.variance, 1e-12L);
        EXPECT_EQ(st.mf_se[s], std::sqrt(st.mf_var[s]));
        EXPECT_EQ(st.mf[OBSERVED], 0.0);
        EXPECT_EQ(st.prop[OBSERVED][0], 0.0);
    }
}

TEST(Summary, SingleAlleleClampsTheArcsineVariances) {
    // One allele, both progenitors: prop is 1 and mf is 0, both at a bound of the clamp.
    const analysis_record st = estimated({{0.75, 0.75}, {40, 60}, {94}, {94, 94}, {{25, 41}}});
    const int s = OBSERVED;
    // With a positive rate variance, the zero share variance below can only come from the share
    // being fixed at 1.
    ASSERT_GT(st.lambda_var[s][0], 0);
    EXPECT_EQ(st.prop[s][0], 1.0);
    EXPECT_EQ(st.prop_var[s][0], 0.0);
    EXPECT_EQ(st.prop_asin[s][0], PI / 2);
    // c = 1 clamps to 1 - 1e-100, which is 1: 0 / 0.
    EXPECT_TRUE(std::isnan(st.prop_asin_var[s][0]));
    // The square root passes not-a-number on, and as that compares unequal even to itself, only
    // isnan can test for it.
    EXPECT_TRUE(std::isnan(st.prop_asin_se[s][0]));
    EXPECT_EQ(st.mf[s], 0.0);
    EXPECT_EQ(st.mf_var[s], 0.0);
    EXPECT_EQ(st.mf_asin[s], 0.0);
    // c = 0 clamps to 1e-100, so 0 / (c (1 - c)) is 0 rather than 0 / 0.
    EXPECT_EQ(st.mf_asin_var[s], 0.0);
    EXPECT_EQ(st.mf_asin_se[s], 0.0);
}

TEST(Summary, ShareIsTransformedByArcsineOfTheShareItself) {
    // Four alleles with the same counts: each share is 0.25, and its arcsine is asin(0.25), not
    // asin(sqrt(0.25)) = pi / 6.
    const std::vector<std::int32_t> counts{7, 19};
    const analysis_record st = estimated(
        {{0.75, 0.75}, {40, 60}, {88, 90, 94, 98}, {94, 98}, {counts, counts, counts, counts}});
    // Equal counts give equal rates, so the shares are 0.25 whatever rate the solver finds.
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(st.prop[OBSERVED][k], 0.25, 1e-15);
        EXPECT_NEAR(st.prop_asin[OBSERVED][k], 0.25268025514207865, 1e-15);
    }
    // Two of the four equal alleles are mutants. Here pi / 6 is the arcsine of 0.5 itself; with a
    // square root it would be pi / 4.
    EXPECT_NEAR(st.mf[OBSERVED], 0.5, 1e-15);
    EXPECT_NEAR(st.mf_asin[OBSERVED], PI / 6, 1e-15);
}

TEST(Summary, HomozygousSubjectSubtractsItsProgenitorOnce) {
    // Progenitors 94 and 94: alleles 88 and 98 are both mutants.
    const analysis_record st = estimated({{0.75, 0.75, 0.75},
                                          {120, 120, 88},
                                          {88, 94, 98},
                                          {94, 94},
                                          {{3, 5, 3}, {66, 60, 63}, {88, 55, 88}}});
    const int s = OBSERVED;
    // Both entries must point at allele 94, since the mutant set {0, 2} used below rests on it.
    ASSERT_EQ(st.progenitor_index[0], 1);
    ASSERT_EQ(st.progenitor_index[1], 1);
    expect_close(st.mf[s], st.prop[s][0] + st.prop[s][2], 1e-14L);
    const share_moments mf =
        share_of(slot_vector(st, st.lambda, s), slot_vector(st, st.lambda_var, s), {0, 2});
    expect_close(st.mf_var[s], mf.variance, 1e-12L);
}

TEST(Summary, AnyNonzeroSlotIsTheReplicateSlotOnTheBootstrapTables) {
    // The same counts once as observed data, and once as a replicate of a different data set.
    const fixture_data replicate{{0.75, 0.75, 0.75},
                                 {120, 120, 88},
                                 {88, 94, 98},
                                 {94, 98},
                                 {{6, 2, 4}, {70, 58, 60}, {80, 61, 87}}};
    const analysis_record as_observed = estimated(replicate);

    // The record's own counts differ from the replicate's, so reading them instead of the
    // bootstrap tables would show in the results. Both data sets keep three alleles.
    analysis_record st = trimmed(example_data_set());
    rate_workspace work{};
    // The bootstrap tables must be in place before the estimate, which takes its counts from them
    // for a nonzero slot.
    st.boot_seen = as_observed.seen;
    st.boot_unseen = as_observed.unseen;
    // Slot 7 stands for any nonzero number; the results are expected under REPLICATE.
    compute_estimates(st, work, 7);

    const int o = OBSERVED;
    const int r = REPLICATE;
    // Pointers to members let one loop compare all the listed fields; a new per-allele result has
    // to be added here to be covered.
    const allele_vector analysis_record::*per_allele[] = {
        &analysis_record::lambda0,     &analysis_record::lambda,    &analysis_record::lambda_var,
        &analysis_record::lambda_se,   &analysis_record::prop,      &analysis_record::prop_var,
        &analysis_record::prop_se,     &analysis_record::prop_asin, &analysis_record::prop_asin_var,
        &analysis_record::prop_asin_se};
    for (const auto field : per_allele) {
        for (std::size_t k = 0; k < 3; ++k) {
            // The same counts go through the same arithmetic, so the values must agree exactly.
            EXPECT_EQ((st.*field)[r][k], (as_observed.*field)[o][k]);
            EXPECT_EQ((st.*field)[o][k], 0.0);
        }
    }
    const slot_scalar analysis_record::*per_slot[] = {
        &analysis_record::total_lambda, &analysis_record::total_var,
        &analysis_record::total_se,     &analysis_record::mf,
        &analysis_record::mf_var,       &analysis_record::mf_se,
        &analysis_record::mf_asin,      &analysis_record::mf_asin_var,
        &analysis_record::mf_asin_se};
    for (const auto field : per_slot) {
        EXPECT_EQ((st.*field)[r], (as_observed.*field)[o]);
        // A replicate must leave the observed results alone; they are still zero because this
        // record was never estimated as observed.
        EXPECT_EQ((st.*field)[o], 0.0);
    }
}

} // namespace
} // namespace mutfreq::test
