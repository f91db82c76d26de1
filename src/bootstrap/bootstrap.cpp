/*
 * Repeats the estimation on redrawn counts and reduces the results to moments, passing everything
 * through the shared analysis_state. The seen fractions are fixed once from the observed counts;
 * each pass then redraws, re-estimates into slot REPLICATE and adds the figures to running sums.
 * The slot is therefore scratch space until summarise_bootstrap overwrites it. The sums are only
 * added to here, so they must be zero when the run starts.
 */
#include "bootstrap/bootstrap.hpp"

#include <cmath>
#include <cstdio>

#include "bootstrap/binomial.hpp"
#include "estimate/summary.hpp"
#include "state/analysis_state.hpp"

namespace mutfreq {
namespace {

void accumulate(double value, double &sum, double &sum_of_squares) {
    sum += value;
    sum_of_squares += value * value;
}

// Mean and variance with divisor BOOTSTRAP_REPLICATES. A negative variance is the rounding residue
// of a statistic that did not vary, so it becomes 0 and the standard error 0 rather than NaN.
void summarise(double sum, double sum_of_squares, double &mean, double &variance, double &se) {
    // For 500 values of 1 and 500 of 3 the sums are 2000 and 5000, giving mean 2, variance 5 - 4 =
    // 1 and standard error 1.
    mean = sum / BOOTSTRAP_REPLICATES;
    variance = sum_of_squares / BOOTSTRAP_REPLICATES - std::pow(mean, 2.0);
    // A NaN fails this test and passes on to the standard error, so a single NaN replicate shows
    // in the result.
    if (variance < 0) {
        variance = 0;
    }
    se = std::sqrt(variance);
}

} // namespace

void build_seen_prob() {
    auto &st = analysis_state;
    for (int r = 0; r < st.n_runs; ++r) {
        for (int a = 0; a < st.n_alleles; ++a) {
            std::printf(".");
            st.seen_prob[a][r] = st.seen[a][r] / (st.unseen[a][r] + st.seen[a][r]);
        }
    }
    std::printf("done\n");
}

// Call once per replicate, after compute_estimates and before the next one overwrites the slot.
void accumulate_replicate() {
    auto &st = analysis_state;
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

// Reads only the sums, so overwriting the last replicate's estimates loses nothing. The prop_asin
// and mf_asin figures are averaged as they stand, with no transformation back.
void summarise_bootstrap() {
    auto &st = analysis_state;
    constexpr int s = REPLICATE;
    for (int a = 0; a < st.n_alleles; ++a) {
        summarise(st.sum_lambda[s][a], st.sumsq_lambda[s][a], st.lambda[s][a], st.lambda_var[s][a],
                  st.lambda_se[s][a]);
    }
    for (int a = 0; a < st.n_alleles; ++a) {
        summarise(st.sum_prop[s][a], st.sumsq_prop[s][a], st.prop[s][a], st.prop_var[s][a],
                  st.prop_se[s][a]);
    }
    for (int a = 0; a < st.n_alleles; ++a) {
        summarise(st.sum_prop_asin[s][a], st.sumsq_prop_asin[s][a], st.prop_asin[s][a],
                  st.prop_asin_var[s][a], st.prop_asin_se[s][a]);
    }
    summarise(st.sum_total[s], st.sumsq_total[s], st.total_lambda[s], st.total_var[s],
              st.total_se[s]);
    summarise(st.sum_mf[s], st.sumsq_mf[s], st.mf[s], st.mf_var[s], st.mf_se[s]);
    summarise(st.sum_mf_asin[s], st.sumsq_mf_asin[s], st.mf_asin[s], st.mf_asin_var[s],
              st.mf_asin_se[s]);
}

void run_bootstrap() {
    std::printf("generating  set\n");
    // Must precede the loop, since resample_counts draws from seen_prob. The fractions are not
    // updated between passes, so replicates do not build on each other.
    build_seen_prob();
    std::printf("doing bootstrap: \n");
    for (int i = 0; i < BOOTSTRAP_REPLICATES; ++i) {
        resample_counts();
        compute_estimates(REPLICATE);
        accumulate_replicate();
    }
    std::printf("\n");
    summarise_bootstrap();
}

} // namespace mutfreq
