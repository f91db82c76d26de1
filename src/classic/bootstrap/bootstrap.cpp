/*
 * Runs the bootstrap replicates and reduces them to means, variances and standard errors. Each
 * replicate redraws the counts, puts its estimates in slot REPLICATE and adds them and their
 * squares to sums in the same record, so no replicate is stored. After the last one the slot holds
 * the moments instead of estimates. The seen fractions must be built first, and the sums must
 * start at zero, since nothing here clears them.
 */
#include "classic/bootstrap/bootstrap.hpp"

#include <cmath>

#include "classic/bootstrap/binomial.hpp"
#include "classic/estimate/summary.hpp"

namespace mutfreq {
namespace {

void accumulate(double value, double &sum, double &sum_of_squares) {
    sum += value;
    sum_of_squares += value * value;
}

// Mean and variance with the number of replicates as divisor. A negative variance is the rounding
// residue of a statistic that did not vary, so it becomes 0 and the standard error 0 rather than
// NaN.
void summarise(double replicates, double sum, double sum_of_squares, double &mean, double &variance,
               double &se) {
    // Two replicates of 1 and 3 give sums 4 and 10, so the mean is 2 and the variance 10/2 - 4 =
    // 1.
    mean = sum / replicates;
    variance = sum_of_squares / replicates - std::pow(mean, 2.0);
    if (variance < 0) {
        variance = 0;
    }
    se = std::sqrt(variance);
}

} // namespace

// Taken from the observed counts, not the redrawn ones, so the probabilities stay fixed across
// replicates and resample_counts can reuse its cached set-ups.
void build_seen_prob(analysis_record &st) {
    for (int r = 0; r < st.n_runs; ++r) {
        for (int a = 0; a < st.n_alleles; ++a) {
            st.seen_prob[a][r] = st.seen[a][r] / (st.unseen[a][r] + st.seen[a][r]);
        }
    }
}

// Must run once per replicate, before the next estimates overwrite the slot.
void accumulate_replicate(analysis_record &st) {
    constexpr int s = REPLICATE;
    for (int a = 0; a < st.n_alleles; ++a) {
        accumulate(st.lambda[s][a], st.sum_lambda[s][a], st.sumsq_lambda[s][a]);
    }
    for (int a = 0; a < st.n_alleles; ++a) {
        accumulate(st.prop[s][a], st.sum_prop[s][a], st.sumsq_prop[s][a]);
    }
    for (int a = 0; a < st.n_alleles; ++a) {
        accumulate(st.prop_asin[s][a], st.sum_prop_asin[s][a], st.sumsq_prop_asin[s][a]);
    }
    accumulate(st.total_lambda[s], st.sum_total[s], st.sumsq_total[s]);
    accumulate(st.mf[s], st.sum_mf[s], st.sumsq_mf[s]);
    accumulate(st.mf_asin[s], st.sum_mf_asin[s], st.sumsq_mf_asin[s]);
}

void summarise_bootstrap(analysis_record &st) {
    constexpr int s = REPLICATE;
    // Has to equal the number of replicates accumulated, or every moment is scaled wrongly.
    const double n = st.bootstrap_replicates;
    for (int a = 0; a < st.n_alleles; ++a) {
        summarise(n, st.sum_lambda[s][a], st.sumsq_lambda[s][a], st.lambda[s][a],
                  st.lambda_var[s][a], st.lambda_se[s][a]);
    }
    for (int a = 0; a < st.n_alleles; ++a) {
        summarise(n, st.sum_prop[s][a], st.sumsq_prop[s][a], st.prop[s][a], st.prop_var[s][a],
                  st.prop_se[s][a]);
    }
    // Averaged from its own sums, not recomputed from the mean of prop.
    for (int a = 0; a < st.n_alleles; ++a) {
        summarise(n, st.sum_prop_asin[s][a], st.sumsq_prop_asin[s][a], st.prop_asin[s][a],
                  st.prop_asin_var[s][a], st.prop_asin_se[s][a]);
    }
    summarise(n, st.sum_total[s], st.sumsq_total[s], st.total_lambda[s], st.total_var[s],
              st.total_se[s]);
    summarise(n, st.sum_mf[s], st.sumsq_mf[s], st.mf[s], st.mf_var[s], st.mf_se[s]);
    summarise(n, st.sum_mf_asin[s], st.sumsq_mf_asin[s], st.mf_asin[s], st.mf_asin_var[s],
              st.mf_asin_se[s]);
}

void run_bootstrap(analysis_record &record, rate_workspace &rates, resample_cache &cells,
                   uniform_state &generator) {
    for (int i = 0; i < record.bootstrap_replicates; ++i) {
        // The generator carries on from one replicate to the next, which is what makes their draws
        // differ.
        resample_counts(record, cells, generator);
        compute_estimates(record, rates, REPLICATE);
        accumulate_replicate(record);
    }
    summarise_bootstrap(record);
}

} // namespace mutfreq
