/*
 * Prints a finished analysis, either as labelled text with 95% intervals or as bare numbers, one
 * to a line. Both functions only read the record, and both need the estimates and the bootstrap
 * summary to be in it already.
 */
#include "driver/report.hpp"

#include <cstdio>

#include "state/analysis_state.hpp"

namespace mutfreq {
namespace {

// 97.5% point of the standard normal distribution.
constexpr double Z_975 = 1.959964;

} // namespace

void print_report(const analysis_record &st) {
    const double t = st.total_lambda[OBSERVED];
    // With t = 2 and h = 0.5 the interval of t is 1.5 to 2.5 and that of d0 = 0.5 is 0.4 to
    // 0.6667; t + h gives the lower end because a larger t means a smaller d0.
    const double h = Z_975 * st.total_se[REPLICATE];
    // The interval of d0 = 1/t is the reciprocal of the interval of t.
    std::printf("d0 = %.4lf\n95%% CI (%.4lf,%.4lf)\n", 1 / t, 1 / (t + h), 1 / (t - h));
    std::printf("1/d0 = %.4lf\n95%% CI (%.4lf,%.4lf)\n", t, t - h, t + h);
    for (int r = 0; r < st.n_runs; ++r) {
        std::printf("estimated ge for run %d = %.4lf\n", r, st.ge[r] * t);
    }
    std::printf("******************************\nMutant Frequency\n");
    const double m = st.mf_asin[OBSERVED];
    const double u = st.mf_asin_se[REPLICATE];
    std::printf("estimate: %lf\n", m);
    const double k = Z_975 * u;
    std::printf("CI(%.4lf,%.4lf)\n", m - k, m + k);
    std::printf("bootsrap SE: %lf\n", u);
}

// Three runs give five lines: a ge for each, then the frequency and its standard error.
void print_batch_report(const analysis_record &st) {
    const double t = st.total_lambda[OBSERVED];
    for (int r = 0; r < st.n_runs; ++r) {
        std::printf("%.4lf\n", st.ge[r] * t);
    }
    std::printf("%lf\n", st.mf_asin[OBSERVED]);
    std::printf("%lf\n", st.mf_asin_se[REPLICATE]);
}

} // namespace mutfreq
