// Sizing synthetic traces whose fragments' true sizes are known: the standard found (also with a
// fragment missing and an extra peak), every allele sized within 0.05 bp by either method, QC.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "traces/size_standards.hpp"
#include "traces/sizing.hpp"
#include "traces/trace_analysis.hpp"
#include "traces/trace_fixtures.hpp"

namespace {

using namespace mutfreq::traces;
using trace_test::synthetic_trace;
using trace_test::trace_bytes;

// Alleles across the standard's range, between its fragments and next to them.
const std::vector<std::pair<double, double>> ALLELES = {
    {52.5, 1500}, {97, 2500},  {144.3, 1800}, {211, 3000}, {255, 2200},
    {287.7, 900}, {333, 4000}, {401.2, 1600}, {466, 2000}, {495.5, 700}};

TEST(SizingTest, SizesEveryAlleleWithinAFractionOfABase) {
    struct row {
        const char *what;
        std::vector<double> drop;  // fragments left out of the trace
        std::vector<double> extra; // peaks in the standard's channel that are no fragment
        sizing_method method;
        double tolerance;
    };
    const row rows[] = {
        {"local Southern", {}, {}, sizing_method::local_southern, 0.05},
        // The spline has no mobility model behind it: across the standard's 100-base gap it
        // strays further.
        {"cubic spline", {}, {}, sizing_method::cubic, 0.1},
        {"a fragment missing and an extra peak",
         {160},
         {250, 428},
         sizing_method::local_southern,
         0.05},
        {"the first and last fragments missing",
         {35, 500},
         {},
         sizing_method::local_southern,
         0.05},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        synthetic_trace synthetic;
        synthetic.alleles = ALLELES;
        std::vector<double> run;
        for (const double size : synthetic.standard_sizes) {
            if (std::find(r.drop.begin(), r.drop.end(), size) == r.drop.end()) {
                run.push_back(size);
            }
        }
        synthetic.standard_sizes = run;
        synthetic.extra_standard_peaks = r.extra;
        trace_options options;
        options.sizing = r.method;
        const trace_result result = *analyse_trace_bytes(trace_bytes(synthetic), "t.fsa", options);
        ASSERT_EQ(result.qc.status, trace_status::sized);
        EXPECT_EQ(result.qc.standard_name, "GS500LIZ"); // from StdF "GS500LIZ(35-500)"
        EXPECT_EQ(result.qc.expected, 15u);
        EXPECT_EQ(result.qc.matched, run.size());
        EXPECT_EQ(result.standard_channel, 4u);
        EXPECT_EQ(result.data_channel, 0u);
        // Every matched peak is the fragment it was run as.
        for (const ladder_point &p : result.fit.points) {
            EXPECT_NEAR(p.scan, trace_test::synthetic_scan(p.size), 0.05) << p.size;
        }
        ASSERT_EQ(result.peaks.size(), ALLELES.size());
        for (std::size_t i = 0; i < ALLELES.size(); ++i) {
            const bool inside = ALLELES[i].first >= run.front() && ALLELES[i].first <= run.back();
            ASSERT_EQ(result.peaks[i].size.has_value(), inside) << ALLELES[i].first;
            if (inside) {
                EXPECT_NEAR(*result.peaks[i].size, ALLELES[i].first, r.tolerance);
            }
            EXPECT_NEAR(result.peaks[i].height, ALLELES[i].second, 0.01 * ALLELES[i].second);
            // A Gaussian of sigma 2.5 scans has area height * 2.5 * sqrt(2 pi).
            EXPECT_NEAR(result.peaks[i].area, ALLELES[i].second * 2.5 * std::sqrt(2 * M_PI),
                        0.03 * ALLELES[i].second * 6.3);
            EXPECT_FALSE(result.peaks[i].saturated);
        }
        EXPECT_LT(result.qc.max_residual, 20 * r.tolerance);
    }
}

TEST(SizingTest, FlagsSamplesWithoutAStandard) {
    struct row {
        const char *what;
        std::string stored; // StdF
        std::string asked;  // --size-standard
        std::vector<double> run;
        trace_status expected;
    };
    const std::vector<double> gs500 = find_size_standard("GS500LIZ")->sizes;
    const row rows[] = {
        {"none named", "", "", gs500, trace_status::no_size_standard},
        {"unknown name", "MyLadder", "", gs500, trace_status::unknown_size_standard},
        {"no peaks in its channel", "GS500LIZ", "", {}, trace_status::standard_not_found},
        {"another standard's fragments",
         "",
         "GS1200LIZ",
         {35, 75, 139, 160, 300, 490},
         trace_status::standard_not_found},
        {"a list of sizes", "", "100,139,150,160,200,300", gs500, trace_status::sized},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        synthetic_trace synthetic;
        synthetic.alleles = {{120, 3000}, {180, 40000}};
        synthetic.size_standard = r.stored;
        synthetic.standard_sizes = r.run;
        trace_options options;
        options.size_standard = r.asked;
        const trace_result result = *analyse_trace_bytes(trace_bytes(synthetic), "t.fsa", options);
        EXPECT_EQ(result.qc.status, r.expected);
        ASSERT_EQ(result.peaks.size(), 2u);
        EXPECT_EQ(result.peaks[0].size.has_value(), r.expected == trace_status::sized);
        // The 40000 RFU peak is clipped at the 16-bit limit: saturated, and its scans off scale.
        EXPECT_FALSE(result.peaks[0].saturated);
        EXPECT_TRUE(result.peaks[1].saturated);
        EXPECT_EQ(result.qc.saturated_peaks, 1u);
        EXPECT_GT(result.qc.off_scale_points, 0u);
    }
}

// Debian's five 3130xl files: the standard found in each (GS500 LIZ as the files name it, the
// ROX one given), most fragments matched, and the leave-one-out residuals of a real run (a
// fragment sized from its neighbours across gaps of up to 100 bases) within a few bases.
TEST(SizingTest, FindsTheStandardInDebiansSampleFiles) {
    const std::string folder = trace_test::seqinr_folder();
    if (folder.empty()) {
        GTEST_SKIP() << "r-cran-seqinr's sample files are not installed";
    }
    struct row {
        const char *file;
        const char *standard; // --size-standard, empty: StdF
        std::size_t least_matched;
    };
    const row rows[] = {
        {"1_0000206138_C01_005.fsa", "", 15},
        {"1_FAC321_0000205983_B02_004.fsa", "", 13}, // 35 and 50 under saturated pull-up
        {"2_0000206138_C01_005.fsa", "", 15},
        {"2_FAC321_0000205983_B02_004.fsa", "", 14},
        {"samplefsa2ps.fsa", "ROX500", 15},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.file);
        trace_options options;
        options.size_standard = r.standard;
        const trace_result result =
            *analyse_trace(read_abif_file(folder + "/" + r.file, {}), r.file, options);
        ASSERT_EQ(result.qc.status, trace_status::sized);
        EXPECT_GE(result.qc.matched, r.least_matched);
        EXPECT_EQ(result.qc.expected, 15u);
        EXPECT_LT(result.qc.max_residual, 4.5);
        EXPECT_LT(result.qc.rms_residual, 2.0);
        // Matched fragments in order, and sized peaks increasing with the scan.
        for (std::size_t i = 1; i < result.fit.points.size(); ++i) {
            EXPECT_GT(result.fit.points[i].scan, result.fit.points[i - 1].scan);
            EXPECT_GT(result.fit.points[i].size, result.fit.points[i - 1].size);
        }
        std::optional<double> last;
        for (const trace_peak &peak : result.peaks) {
            if (peak.size && last) {
                EXPECT_GT(*peak.size, *last);
            }
            last = peak.size ? peak.size : last;
        }
    }
}

TEST(SizeStandardTest, NamesAndLists) {
    EXPECT_EQ(find_size_standard("GS600LIZ(60-600)+Normalization")->name, "GS600LIZ");
    EXPECT_EQ(find_size_standard("gs600 liz")->sizes.size(), 36u);
    EXPECT_EQ(find_size_standard("GS1200LIZ")->sizes.size(), 68u);
    EXPECT_EQ(find_size_standard("ROX400HD")->sizes.front(), 50);
    EXPECT_EQ(find_size_standard("35, 50,75")->sizes, (std::vector<double>{35, 50, 75}));
    for (const char *bad : {"", "GS700LIZ", "35,30", "35,,50", "35,50,", "-5,10", "1e999"}) {
        EXPECT_FALSE(find_size_standard(bad)) << bad;
    }
}

} // namespace
