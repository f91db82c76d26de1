/*
 * Tests the bootstrap stage on an analysis_record: the per-cell probabilities to resample from,
 * the running sums over replicates, and the mean, variance and standard error formed from them.
 * The statistics are listed in two tables of member pointers, so one loop body sets and checks the
 * same five fields for each of them. Each replicate's values sit in slot REPLICATE,
 * accumulate_replicate adds them and their squares to the sums, and summarise_bootstrap, called
 * once after the last replicate, turns the sums into the summary. Most tests also plant marker
 * values in slot OBSERVED or just past the used alleles and runs, to show that these entries are
 * left alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "classic/bootstrap/bootstrap.hpp"
#include "classic/engine/analysis.hpp"
#include "classic/engine/analysis_state.hpp"
#include "support/classic_fixtures.hpp"

namespace mutfreq::test {
namespace {

// Negative, so it cannot pass for a probability or for any mean, variance or standard error
// expected below.
constexpr double SENTINEL = -123.25;

// The six summarised statistics with their accumulators and summary fields.
struct allele_statistic {
    const char *name;
    // Read as (st.*s.value)[slot][allele]. During the replicates it holds the current replicate's
    // value; summarise_bootstrap then overwrites slot REPLICATE with the mean.
    allele_vector analysis_record::*value;
    allele_vector analysis_record::*sum;
    allele_vector analysis_record::*sumsq;
    allele_vector analysis_record::*variance;
    allele_vector analysis_record::*se;
};

// Same five roles for a statistic with one number per slot, so access stops at
// (st.*s.value)[slot].
struct scalar_statistic {
    const char *name;
    slot_scalar analysis_record::*value;
    slot_scalar analysis_record::*sum;
    slot_scalar analysis_record::*sumsq;
    slot_scalar analysis_record::*variance;
    slot_scalar analysis_record::*se;
};

using rec = analysis_record;

// Row order matters only in that the tests walk the tables twice, once to fill and once to check,
// with a running offset or index that must advance identically both times.
const allele_statistic ALLELE_STATISTICS[] = {
    {"lambda", &rec::lambda, &rec::sum_lambda, &rec::sumsq_lambda, &rec::lambda_var,
     &rec::lambda_se},
    {"prop", &rec::prop, &rec::sum_prop, &rec::sumsq_prop, &rec::prop_var, &rec::prop_se},
    {"prop_asin", &rec::prop_asin, &rec::sum_prop_asin, &rec::sumsq_prop_asin, &rec::prop_asin_var,
     &rec::prop_asin_se},
};

const scalar_statistic SCALAR_STATISTICS[] = {
    {"total_lambda", &rec::total_lambda, &rec::sum_total, &rec::sumsq_total, &rec::total_var,
     &rec::total_se},
    {"mf", &rec::mf, &rec::sum_mf, &rec::sumsq_mf, &rec::mf_var, &rec::mf_se},
    {"mf_asin", &rec::mf_asin, &rec::sum_mf_asin, &rec::sumsq_mf_asin, &rec::mf_asin_var,
     &rec::mf_asin_se},
};

// Every field that a per-allele statistic owns: its value, accumulators and summary.
template <typename S> auto owned_fields(const S &s) {
    // The five pointers of one row share a type, which std::array needs to deduce its element
    // type; the template lets the same helper serve both kinds of row.
    return std::array{s.value, s.sum, s.sumsq, s.variance, s.se};
}

// The probability is seen / (seen + unseen): 3 and 117 give 3 / 120 = 0.025. Cells with no seen or
// no unseen wells must give exactly 0 and 1. Exact comparison works because a single correctly
// rounded division gives the same double as the literal.
TEST(Bootstrap, SeenProbabilityOfEveryUsedCell) {
    analysis_record st{};
    st.n_runs = 2;
    st.n_alleles = 4;
    struct cell {
        double seen;
        double unseen;
        double expected;
    };
    const cell cells[4][2] = {
        {{3, 117, 0.025}, {66, 54, 0.55}},
        {{0, 50, 0.0}, {88, 0, 1.0}},
        {{1, 2, 1.0 / 3.0}, {5, 115, 5.0 / 120.0}},
        {{60, 60, 0.5}, {63, 25, 63.0 / 88.0}},
    };
    for (int a = 0; a < 4; ++a) {
        for (int r = 0; r < 2; ++r) {
            st.seen[a][r] = cells[a][r].seen;
            st.unseen[a][r] = cells[a][r].unseen;
        }
    }
    // Allele 4 and run 2 are the first indices past n_alleles and n_runs, where a loop running one
    // too far would write.
    st.seen_prob[4][0] = SENTINEL;
    st.seen_prob[0][2] = SENTINEL;

    build_seen_prob(st);
    for (int a = 0; a < 4; ++a) {
        for (int r = 0; r < 2; ++r) {
            EXPECT_EQ(st.seen_prob[a][r], cells[a][r].expected) << "allele " << a << ", run " << r;
        }
    }
    EXPECT_EQ(st.seen_prob[4][0], SENTINEL);
    EXPECT_EQ(st.seen_prob[0][2], SENTINEL);
}

// The accumulators start at zero through st{} and are not reset between the two calls, so the
// second call must add to the first. All inputs are short binary fractions, which keeps sums and
// squares exact and allows EXPECT_EQ.
TEST(Bootstrap, AccumulateAddsEachStatisticAndItsOwnSquare) {
    analysis_record st{};
    st.n_alleles = 2;
    // Two replicates; every statistic and allele has values of its own, and slot OBSERVED holds
    // values that must not be read.
    const double replicate_values[2][2] = {{0.25, 1.5}, {0.75, 3.0}};
    for (const auto &s : ALLELE_STATISTICS) {
        (st.*s.sum)[REPLICATE][2] = SENTINEL;
        (st.*s.sumsq)[REPLICATE][2] = SENTINEL;
    }
    for (int replicate = 0; replicate < 2; ++replicate) {
        // Steps of 10 exceed the largest replicate value, 3.0, so no two statistics share a value
        // and a sum fed from the wrong field shows. For prop, allele 1, the values are 11.5 and
        // 13, giving sum 24.5 and sum of squares 301.25.
        int offset = 0;
        for (const auto &s : ALLELE_STATISTICS) {
            for (int a = 0; a < 2; ++a) {
                (st.*s.value)[REPLICATE][a] = replicate_values[replicate][a] + offset;
                (st.*s.value)[OBSERVED][a] = 1000 + offset;
            }
            offset += 10;
        }
        // The offset carries on from the allele table, so the scalars use 30, 40 and 50.
        for (const auto &s : SCALAR_STATISTICS) {
            (st.*s.value)[REPLICATE] = replicate_values[replicate][0] + offset;
            (st.*s.value)[OBSERVED] = 1000 + offset;
            offset += 10;
        }
        accumulate_replicate(st);
    }

    // Starts again from 0 to rebuild the offsets used while filling.
    int offset = 0;
    for (const auto &s : ALLELE_STATISTICS) {
        for (int a = 0; a < 2; ++a) {
            const double v0 = replicate_values[0][a] + offset;
            const double v1 = replicate_values[1][a] + offset;
            EXPECT_EQ((st.*s.sum)[REPLICATE][a], v0 + v1) << s.name << " " << a;
            EXPECT_EQ((st.*s.sumsq)[REPLICATE][a], v0 * v0 + v1 * v1) << s.name << " " << a;
            EXPECT_EQ((st.*s.sum)[OBSERVED][a], 0) << s.name;
            EXPECT_EQ((st.*s.sumsq)[OBSERVED][a], 0) << s.name;
        }
        EXPECT_EQ((st.*s.sum)[REPLICATE][2], SENTINEL) << s.name;
        EXPECT_EQ((st.*s.sumsq)[REPLICATE][2], SENTINEL) << s.name;
        offset += 10;
    }
    for (const auto &s : SCALAR_STATISTICS) {
        const double v0 = replicate_values[0][0] + offset;
        const double v1 = replicate_values[1][0] + offset;
        EXPECT_EQ((st.*s.sum)[REPLICATE], v0 + v1) << s.name;
        EXPECT_EQ((st.*s.sumsq)[REPLICATE], v0 * v0 + v1 * v1) << s.name;
        EXPECT_EQ((st.*s.sum)[OBSERVED], 0) << s.name;
        EXPECT_EQ((st.*s.sumsq)[OBSERVED], 0) << s.name;
        offset += 10;
    }
}

// Sums of n replicates, half of them at centre - half_width and half at centre + half_width: mean
// centre, variance half_width^2 with divisor n (all exact in binary for the n below).
struct moments_case {
    double centre;
    double half_width;
};

TEST(Bootstrap, SummaryGivesMeanVarianceAndErrorWithTheReplicatesAsDivisor) {
    // Several replicate counts show that the divisor is taken from bootstrap_replicates rather
    // than fixed.
    for (const int n : {BOOTSTRAP_REPLICATES, 50, 8}) {
        SCOPED_TRACE(n);
        analysis_record st{};
        st.n_alleles = 2;
        st.bootstrap_replicates = n;
        // Nine cases for nine accumulator pairs: three allele statistics times two alleles, plus
        // three scalars. Each pair thus gets a centre of its own, and the last, with zero width,
        // checks a variance of exactly 0. With more table rows the index would wrap and cases
        // would repeat.
        const moments_case cases[] = {{2, 1},      {0.5, 0.25}, {3, 0.5},  {0.125, 0.0625}, {8, 2},
                                      {0.75, 0.5}, {1, 0.125},  {4, 0.25}, {0.25, 0}};
        // Works backwards from the wanted moments. For {2, 1} and n = 8 the sum is 16 and the sum
        // of squares 40, so the summary must find 40 / 8 - 2^2 = 1; a divisor of n - 1 would not.
        auto fill = [n](double &sum, double &sumsq, const moments_case &c) {
            sum = n * c.centre;
            sumsq = n * (c.centre * c.centre + c.half_width * c.half_width);
        };
        int i = 0;
        for (const auto &s : ALLELE_STATISTICS) {
            for (int a = 0; a < 2; ++a, ++i) {
                fill((st.*s.sum)[REPLICATE][a], (st.*s.sumsq)[REPLICATE][a], cases[i % 9]);
            }
            // Index 2 is the first unused allele. The markers go into the accumulators too, so the
            // summary may neither change nor clear them there.
            for (const auto field : owned_fields(s)) {
                (st.*field)[REPLICATE][2] = SENTINEL;
                (st.*field)[OBSERVED][0] = SENTINEL;
            }
        }
        for (const auto &s : SCALAR_STATISTICS) {
            fill((st.*s.sum)[REPLICATE], (st.*s.sumsq)[REPLICATE], cases[i++ % 9]);
            (st.*s.value)[OBSERVED] = SENTINEL;
            (st.*s.variance)[OBSERVED] = SENTINEL;
            (st.*s.se)[OBSERVED] = SENTINEL;
        }

        summarise_bootstrap(st);

        // The index restarts so that each statistic meets the case it was filled with.
        i = 0;
        for (const auto &s : ALLELE_STATISTICS) {
            for (int a = 0; a < 2; ++a, ++i) {
                const moments_case &c = cases[i % 9];
                EXPECT_EQ((st.*s.value)[REPLICATE][a], c.centre) << s.name << " " << a;
                EXPECT_EQ((st.*s.variance)[REPLICATE][a], c.half_width * c.half_width) << s.name;
                // The standard error is the square root of the variance, with no further division
                // by the square root of n: the spread of the replicates is itself the error
                // estimate.
                EXPECT_EQ((st.*s.se)[REPLICATE][a], c.half_width) << s.name << " " << a;
            }
            for (const auto field : owned_fields(s)) {
                EXPECT_EQ((st.*field)[REPLICATE][2], SENTINEL) << s.name;
                EXPECT_EQ((st.*field)[OBSERVED][0], SENTINEL) << s.name;
            }
        }
        for (const auto &s : SCALAR_STATISTICS) {
            const moments_case &c = cases[i++ % 9];
            EXPECT_EQ((st.*s.value)[REPLICATE], c.centre) << s.name;
            EXPECT_EQ((st.*s.variance)[REPLICATE], c.half_width * c.half_width) << s.name;
            EXPECT_EQ((st.*s.se)[REPLICATE], c.half_width) << s.name;
            EXPECT_EQ((st.*s.value)[OBSERVED], SENTINEL) << s.name;
            EXPECT_EQ((st.*s.variance)[OBSERVED], SENTINEL) << s.name;
            EXPECT_EQ((st.*s.se)[OBSERVED], SENTINEL) << s.name;
        }
    }
}

// Q / 1000 - (S / 1000)^2 for a value accumulated 1000 times, as the summary forms it.
double residue_of_constant(double v) {
    double sum = 0;
    double sumsq = 0;
    // Adds term by term instead of multiplying by the count, because the rounding errors of the
    // repeated additions are what this is meant to reproduce.
    for (int i = 0; i < BOOTSTRAP_REPLICATES; ++i) {
        sum += v;
        sumsq += v * v;
    }
    // In exact arithmetic this is 0, so whatever remains is rounding error and may have either
    // sign.
    return sumsq / BOOTSTRAP_REPLICATES - std::pow(sum / BOOTSTRAP_REPLICATES, 2.0);
}

TEST(Bootstrap, ConstantStatisticGetsStandardErrorZeroNotNaN) {
    // A value whose 1000 copies leave a negative rounding residue in the variance.
    double constant = 0;
    // None of the candidates is a finite binary fraction, so their sums round. The one to use is
    // searched for at run time, since the sign of the residue is not evident from the value.
    for (const double v : {0.1, 0.3, 0.7, 1.1, 0.016, 0.9, 1.7, 2.3}) {
        if (residue_of_constant(v) < 0) {
            constant = v;
            break;
        }
    }
    // Without a negative residue the checks below would pass even if the summary took the square
    // root unguarded, so the test stops here.
    ASSERT_NE(constant, 0) << "no candidate leaves a negative residue";

    analysis_record st{};
    st.n_alleles = 3;
    st.bootstrap_replicates = BOOTSTRAP_REPLICATES;
    for (int replicate = 0; replicate < BOOTSTRAP_REPLICATES; ++replicate) {
        for (const auto &s : ALLELE_STATISTICS) {
            (st.*s.value)[REPLICATE].fill(constant);
        }
        for (const auto &s : SCALAR_STATISTICS) {
            (st.*s.value)[REPLICATE] = constant;
        }
        accumulate_replicate(st);
    }
    summarise_bootstrap(st);
    for (const auto &s : ALLELE_STATISTICS) {
        for (int a = 0; a < 3; ++a) {
            // The mean carries the rounding of the additions and gets a tolerance, while variance
            // and error must be exactly 0; the root of a negative residue would be NaN.
            EXPECT_NEAR((st.*s.value)[REPLICATE][a], constant, 1e-12) << s.name;
            EXPECT_EQ((st.*s.variance)[REPLICATE][a], 0) << s.name;
            EXPECT_EQ((st.*s.se)[REPLICATE][a], 0) << s.name;
        }
    }
    for (const auto &s : SCALAR_STATISTICS) {
        EXPECT_NEAR((st.*s.value)[REPLICATE], constant, 1e-12) << s.name;
        EXPECT_EQ((st.*s.variance)[REPLICATE], 0) << s.name;
        EXPECT_EQ((st.*s.se)[REPLICATE], 0) << s.name;
    }
}

// Limits the correction of negative residues from both sides: it must not swallow small genuine
// variances, nor hide NaN. A clamp written as std::max(0.0, v) would fail, as it returns 0 for a
// NaN v.
TEST(Bootstrap, PositiveResidueAndNaNAreKept) {
    analysis_record st{};
    st.n_alleles = 1;
    st.bootstrap_replicates = BOOTSTRAP_REPLICATES;
    // A tiny positive variance is not rounded to zero; a variance that is not a number stays so.
    st.sum_total[REPLICATE] = 1000;
    // The mean is 1 and the mean square 1 + 1e-12, so the variance is about 1e-12 and the error
    // about 1e-6. Rounding near 1 leaves only a few good digits, hence the loose checks.
    st.sumsq_total[REPLICATE] = 1000 + 1e-9;
    st.sum_mf[REPLICATE] = std::numeric_limits<double>::quiet_NaN();
    st.sumsq_mf[REPLICATE] = 1;
    summarise_bootstrap(st);
    EXPECT_GT(st.total_var[REPLICATE], 0);
    EXPECT_NEAR(st.total_se[REPLICATE], std::sqrt(1e-12), 1e-9);
    EXPECT_TRUE(std::isnan(st.mf_var[REPLICATE]));
    EXPECT_TRUE(std::isnan(st.mf_se[REPLICATE]));
}

// Runs the whole stage on example data. The point estimates must be made first, since the
// bootstrap results are compared with them.
TEST(Bootstrap, ExampleRunKeepsSlotObservedAndUnusedEntries) {
    analysis_record st = trimmed(example_data_set());
    analysis_workspace work = make_analysis_workspace(0);
    estimate_observed(st, work);
    // Index 3 serves as the first unused allele below, which holds only for exactly three alleles.
    ASSERT_EQ(st.n_alleles, 3);
    for (const auto &s : ALLELE_STATISTICS) {
        for (const auto field : owned_fields(s)) {
            (st.*field)[REPLICATE][3] = SENTINEL;
        }
    }
    // Copied after the estimates and markers are in place, so later differences come from
    // bootstrap_record alone.
    const analysis_record before = st;

    bootstrap_record(st, work);

    for (const auto &s : ALLELE_STATISTICS) {
        for (const auto field : owned_fields(s)) {
            EXPECT_EQ((st.*field)[OBSERVED], (before.*field)[OBSERVED]) << s.name;
            EXPECT_EQ((st.*field)[REPLICATE][3], SENTINEL) << s.name;
        }
        for (int a = 0; a < 3; ++a) {
            // A positive error shows that the statistic really varied between replicates;
            // resampling that returned the same counts each time would leave 0.
            EXPECT_GT((st.*s.se)[REPLICATE][a], 0) << s.name << " " << a;
        }
    }
    for (const auto &s : SCALAR_STATISTICS) {
        for (const auto field : owned_fields(s)) {
            EXPECT_EQ((st.*field)[OBSERVED], (before.*field)[OBSERVED]) << s.name;
        }
        EXPECT_GT((st.*s.se)[REPLICATE], 0) << s.name;
    }
    // lambda0 is in neither table, so its observed slot needs a check of its own.
    EXPECT_EQ(st.lambda0[OBSERVED], before.lambda0[OBSERVED]);
    // The input counts must survive because resampled counts have their own fields, boot_seen and
    // boot_unseen.
    EXPECT_EQ(st.seen, before.seen);
    EXPECT_EQ(st.unseen, before.unseen);
    // The bootstrap mean of the total lies near its point estimate.
    EXPECT_NEAR(st.total_lambda[REPLICATE], st.total_lambda[OBSERVED],
                0.2 * st.total_lambda[OBSERVED]);
}

} // namespace
} // namespace mutfreq::test
