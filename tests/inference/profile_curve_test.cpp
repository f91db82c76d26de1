// The sampled profile of the mutant fraction: each sample's deviance against an independent
// profile (reference_likelihood.hpp), the curve's shape around the estimate, the interval ends and
// the top it must reach, on the subjects of examples/subjects.csv (heterozygous, homozygous, no
// mutant seen, a name with a comma) and where no curve exists.
#include "inference/profile_curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "reference_likelihood.hpp"

namespace mutfreq::test {
namespace {

using inference::profile_point;

data_set make(std::vector<double> ge, std::vector<std::int32_t> wells,
              std::vector<std::int32_t> sizes, std::array<std::int32_t, 2> progenitors,
              count_table seen) {
    return {"", std::move(sizes), progenitors, std::move(ge), std::move(wells), std::move(seen)};
}

// -2 log(0.025), and the chi-square 95% quantile with 1 degree of freedom.
const double EDGE = -2 * std::log(0.025);
const double CHI_SQUARE = 1.959963984540054 * 1.959963984540054;

TEST(profile_curve, samples_the_profile_through_its_minimum_and_the_interval_ends) {
    struct row {
        const char *name;
        data_set data;
        double critical; // the deviance the interval's ends solve for
    };
    const std::vector<row> rows = {
        {"S01 heterozygous",
         make({0.5, 1.0, 1.5}, {96, 96, 48}, {88, 90, 94, 98}, {94, 98},
              {{2, 5, 3}, {1, 3, 2}, {37, 59, 37}, {35, 61, 36}}),
         CHI_SQUARE},
        {"S02 homozygous",
         make({0.3, 0.6}, {120, 120}, {96, 102, 106}, {102, 102}, {{2, 4}, {52, 82}, {1, 3}}),
         CHI_SQUARE},
        {"S03 no mutant seen",
         make({0.4, 0.8}, {96, 96}, {88, 90, 94}, {88, 94}, {{40, 58}, {0, 0}, {35, 60}}), EDGE},
        {"Smith, J.",
         make({0.5, 1.0, 1.5}, {72, 72, 72}, {90, 94, 98, 106}, {90, 98},
              {{28, 44, 55}, {2, 3, 6}, {26, 46, 53}, {1, 2, 3}}),
         CHI_SQUARE},
    };
    for (const row &r : rows) {
        const auto likelihood_made = inference::analyse_likelihood(r.data);
        ASSERT_TRUE(likelihood_made) << likelihood_made.refused().message;
        const inference::likelihood_results &likelihood = *likelihood_made;
        const double estimate = *likelihood.mutant_fraction.estimate;
        const interval ends = likelihood.mutant_fraction.likelihood_interval;
        const double top = 3 * r.critical;
        const std::vector<profile_point> curve =
            inference::sample_fraction_profile(r.data, likelihood, top);
        ASSERT_GE(curve.size(), static_cast<std::size_t>(inference::PROFILE_SAMPLES)) << r.name;

        const reference::subject s = reference::make_subject(r.data);
        const double lower = ends.lower.extended();
        const double upper = ends.upper.extended();
        bool met_lower = lower == 0;
        bool met_upper = false;
        for (std::size_t i = 0; i < curve.size(); ++i) {
            const auto [fraction, deviance] = curve[i];
            ASSERT_TRUE(std::isfinite(fraction) && std::isfinite(deviance)) << r.name;
            EXPECT_GE(deviance, 0);
            if (i > 0) {
                EXPECT_LT(curve[i - 1].fraction, fraction);
                // Falling towards the estimate, rising away from it.
                if (fraction <= estimate) {
                    EXPECT_LE(deviance, curve[i - 1].deviance + 1e-9) << r.name << " " << fraction;
                } else {
                    EXPECT_GE(deviance, curve[i - 1].deviance - 1e-9) << r.name << " " << fraction;
                }
            }
            if (i % 8 == 1 && fraction > 0 && fraction < 1) {
                // The reference's golden-section maxima hold the deviance to about 1e-9.
                EXPECT_NEAR(deviance,
                            static_cast<double>(reference::fraction_deviance(s, fraction)), 1e-6)
                    << r.name << " at " << fraction;
            }
            if (fraction == estimate) {
                EXPECT_NEAR(deviance, 0, 1e-9) << r.name;
            }
            if (fraction == lower && lower > 0) {
                EXPECT_NEAR(deviance, r.critical, 1e-4) << r.name;
                met_lower = true;
            }
            if (fraction == upper) {
                EXPECT_NEAR(deviance, r.critical, 1e-4) << r.name;
                met_upper = true;
            }
        }
        EXPECT_TRUE(met_lower && met_upper) << r.name;
        EXPECT_GE(curve.back().deviance, top) << r.name;
    }
}

TEST(profile_curve, none_where_the_fraction_has_no_estimate_or_the_analysis_failed) {
    // Nothing seen at all: the likelihood is flat in the fraction.
    const data_set nothing = make({0.5, 1.0}, {48, 48}, {94, 98}, {94, 98}, {{0, 0}, {0, 0}});
    // A count above its wells: the analysis refuses the data set.
    const data_set refused = make({0.5}, {48}, {94, 98}, {94, 98}, {{49}, {3}});
    EXPECT_TRUE(
        inference::sample_fraction_profile(nothing, *inference::analyse_likelihood(nothing), 10)
            .empty());
    // A refused analysis has no results to sample; results without an estimate give no curve.
    EXPECT_FALSE(inference::analyse_likelihood(refused));
    EXPECT_TRUE(inference::sample_fraction_profile(refused, {}, 10).empty());
}

} // namespace
} // namespace mutfreq::test
