#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "driver/report.hpp"
#include "estimate/summary.hpp"
#include "state/analysis_state.hpp"
#include "support/fixtures.hpp"

namespace mutfreq::test {
namespace {

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char *fmt, ...) {
    char buffer[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// The 97.5% point of the standard normal distribution, to seven figures.
constexpr double Z = 1.959964;

struct report_case {
    const char *label;
    fixture_data data;
    bool estimate;     // run compute_estimates(OBSERVED); otherwise set t and m by hand
    double total;      // t = total_lambda[OBSERVED], when set by hand
    double mf_asin;    // m = mf_asin[OBSERVED], when set by hand
    double total_se;   // s = total_se[REPLICATE]
    double mf_asin_se; // u = mf_asin_se[REPLICATE]
};

const report_case CASES[] = {
    {"built-in example, no bootstrap spread", example_data_set(), true, 0, 0, 0, 0},
    {"built-in example, bootstrap spread", example_data_set(), true, 0, 0, 0.0649, 0.004830},
    {"unequal ge, hand-set estimates",
     {{0.5, 1.25, 3, 0.125}, {10, 10, 10, 10}, {94}, {94, 94}, {{1, 4, 9, 0}}},
     false,
     2.7182818,
     0.1234567,
     0.25,
     0.0100003},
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

std::size_t line_count(const std::string &text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(Report, ReadableReportLayout) {
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.label);
        const analysis_record st = prepared(c);
        const double t = st.total_lambda[OBSERVED];
        const double m = st.mf_asin[OBSERVED];
        const double h = Z * c.total_se;
        const double k = Z * c.mf_asin_se;

        std::string want = format("d0 = %.4f\n", 1 / t);
        want += format("95%% CI (%.4f,%.4f)\n", 1 / (t + h), 1 / (t - h));
        want += format("1/d0 = %.4f\n", t);
        want += format("95%% CI (%.4f,%.4f)\n", t - h, t + h);
        for (std::size_t r = 0; r < c.data.ge.size(); ++r) {
            want += format("estimated ge for run %zu = %.4f\n", r, c.data.ge[r] * t);
        }
        want += std::string(30, '*') + "\nMutant Frequency\n";
        want += format("estimate: %f\n", m);
        want += format("CI(%.4f,%.4f)\n", m - k, m + k);
        want += format("bootsrap SE: %f\n", c.mf_asin_se);

        const std::string report = printed(print_report, st);
        EXPECT_EQ(report, want);
        EXPECT_EQ(line_count(report), c.data.ge.size() + 9);
    }
}

TEST(Report, ExampleWithoutSpreadCollapsesBothIntervals) {
    const std::string report = printed(print_report, prepared(CASES[0]));
    // The rates of alleles 88, 94 and 98 are 0.022741, 0.572360 and 0.812202: t = 1.407303, so
    // every run of 0.75 entered ge shows 1.0555, and the mutant share 0.016159 has arcsine
    // 0.016160.
    const std::string want = "d0 = 0.7106\n95% CI (0.7106,0.7106)\n1/d0 = 1.4073\n"
                             "95% CI (1.4073,1.4073)\nestimated ge for run 0 = 1.0555\n"
                             "estimated ge for run 1 = 1.0555\nestimated ge for run 2 = 1.0555\n"
                             "******************************\nMutant Frequency\n"
                             "estimate: 0.016160\nCI(0.0162,0.0162)\nbootsrap SE: 0.000000\n";
    EXPECT_EQ(report, want);
}

TEST(Report, BatchReportLayout) {
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.label);
        const analysis_record st = prepared(c);
        const double t = st.total_lambda[OBSERVED];
        std::string want;
        for (const double g : c.data.ge) {
            want += format("%.4f\n", g * t);
        }
        want += format("%f\n%f\n", st.mf_asin[OBSERVED], c.mf_asin_se);

        const std::string report = printed(print_batch_report, st);
        EXPECT_EQ(report, want);
        EXPECT_EQ(line_count(report), c.data.ge.size() + 2);
    }
}

} // namespace
} // namespace mutfreq::test
