#include "classic/engine/classic_report.hpp"

#include <gtest/gtest.h>

#include <string>

#include "classic/engine/analysis_state.hpp"
#include "classic/estimate/summary.hpp"
#include "support/classic_fixtures.hpp"

namespace mutfreq::test {
namespace {

struct report_case {
    const char *label;
    fixture_data data;
    bool estimate;     // run compute_estimates(OBSERVED); otherwise set t and m by hand
    double total;      // t = total_lambda[OBSERVED], when set by hand
    double mf_asin;    // m = mf_asin[OBSERVED], when set by hand
    double total_se;   // s = total_se[REPLICATE]
    double mf_asin_se; // u = mf_asin_se[REPLICATE]
    const char *readable;
    const char *batch;
};

// The expected reports, worked out by hand from t, s, m, u with the 97.5% point z = 1.959964:
// d0 = 1/t with the interval (1/(t + z s), 1/(t - z s)); 1/d0 = t with (t - z s, t + z s); the
// estimated ge of each run, ge as entered times t (runs numbered from 0); m with (m - z u, m + z u)
// and u. Both examples: the rates of alleles 88, 94 and 98 are 0.022741, 0.572360 and 0.812202, so
// t = 1.407303 and every run of ge 0.75 shows 1.0555; the mutant share 0.016159 has arcsine
// 0.016160. With s = 0.0649, z s = 0.127202: (1.2801, 1.5345) and (0.6517, 0.7812); with
// u = 0.004830, z u = 0.009467: (0.0067, 0.0256). Hand-set: t = 2.7182818, s = 0.25, z s =
// 0.489991: (2.2283, 3.2083), d0 = 0.3679 with (0.3117, 0.4488); ge 0.5, 1.25, 3, 0.125
// give 1.3591, 3.3979, 8.1548, 0.3398; m = 0.1234567, u = 0.0100003, z u = 0.019600: (0.1039,
// 0.1431).
const report_case CASES[] = {
    {"built-in example, no bootstrap spread", example_data_set(), true, 0, 0, 0, 0,
     "d0 = 0.7106\n95% CI (0.7106,0.7106)\n1/d0 = 1.4073\n95% CI (1.4073,1.4073)\n"
     "estimated ge for run 0 = 1.0555\nestimated ge for run 1 = 1.0555\n"
     "estimated ge for run 2 = 1.0555\n******************************\nMutant Frequency\n"
     "estimate: 0.016160\nCI(0.0162,0.0162)\nbootsrap SE: 0.000000\n",
     "1.0555\n1.0555\n1.0555\n0.016160\n0.000000\n"},
    {"built-in example, bootstrap spread", example_data_set(), true, 0, 0, 0.0649, 0.004830,
     "d0 = 0.7106\n95% CI (0.6517,0.7812)\n1/d0 = 1.4073\n95% CI (1.2801,1.5345)\n"
     "estimated ge for run 0 = 1.0555\nestimated ge for run 1 = 1.0555\n"
     "estimated ge for run 2 = 1.0555\n******************************\nMutant Frequency\n"
     "estimate: 0.016160\nCI(0.0067,0.0256)\nbootsrap SE: 0.004830\n",
     "1.0555\n1.0555\n1.0555\n0.016160\n0.004830\n"},
    {"unequal ge, hand-set estimates",
     {{0.5, 1.25, 3, 0.125}, {10, 10, 10, 10}, {94}, {94, 94}, {{1, 4, 9, 0}}},
     false,
     2.7182818,
     0.1234567,
     0.25,
     0.0100003,
     "d0 = 0.3679\n95% CI (0.3117,0.4488)\n1/d0 = 2.7183\n95% CI (2.2283,3.2083)\n"
     "estimated ge for run 0 = 1.3591\nestimated ge for run 1 = 3.3979\n"
     "estimated ge for run 2 = 8.1548\nestimated ge for run 3 = 0.3398\n"
     "******************************\nMutant Frequency\n"
     "estimate: 0.123457\nCI(0.1039,0.1431)\nbootsrap SE: 0.010000\n",
     "1.3591\n3.3979\n8.1548\n0.3398\n0.123457\n0.010000\n"},
};

// The record of the case as the bootstrap summary leaves it: point estimates in slot OBSERVED,
// standard errors in slot REPLICATE.
analysis_record prepared(const report_case &c) {
    analysis_record st = trimmed(c.data);
    if (c.estimate) {
        rate_workspace work{};
        compute_estimates(st, work, OBSERVED);
    } else {
        st.total_lambda[OBSERVED] = c.total;
        st.mf_asin[OBSERVED] = c.mf_asin;
    }
    st.total_se[REPLICATE] = c.total_se;
    st.mf_asin_se[REPLICATE] = c.mf_asin_se;
    return st;
}

// What a report prints for the record.
std::string printed(void (*report)(const analysis_record &), const analysis_record &st) {
    testing::internal::CaptureStdout();
    report(st);
    return testing::internal::GetCapturedStdout();
}

TEST(Report, ReadableAndBatchReports) {
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.label);
        const analysis_record st = prepared(c);
        EXPECT_EQ(printed(print_report, st), c.readable);
        EXPECT_EQ(printed(print_batch_report, st), c.batch);
    }
}

} // namespace
} // namespace mutfreq::test
