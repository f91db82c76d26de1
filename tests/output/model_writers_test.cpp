// The cohort model's writers: each coefficient read on the figure's scale (the fraction at the
// reference, odds ratios per step, their unbounded ends), and the same figures in TSV and JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "output/model_writers.hpp"
#include "support/table_text.hpp"

namespace mutfreq {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

struct scale_case {
    const char *name;
    column_kind kind;
    double step;
    bool logit;
    double estimate;
    interval range;
    // The scale columns of the TSV row.
    const char *scale;
    const char *per;
    double scale_estimate;
    const char *lower;
    const char *upper;
};

class ModelScaleTest : public ::testing::TestWithParam<scale_case> {};

TEST_P(ModelScaleTest, ReadsTheCoefficientOnTheFiguresScale) {
    const scale_case &row = GetParam();
    built_design design;
    design.design.column_names = {"x"};
    design.design.rows = {{1}, {1}, {1}};
    design.design.group = {0, 1, 2};
    design.design.groups = 3;
    design.design.random_intercept = false;
    design.columns = {design_column{row.kind, row.step}};
    inference::cohort_fit fit;
    fit.coefficients = {{"x", row.estimate, row.range}};
    model_results results;
    results.formula = "~ 0 + x";
    results.logit = row.logit;
    results.design = &design;
    results.fit = &fit;
    const auto rows = test::named_rows(test::read_tsv(format_model(results, output_format::tsv)));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("scale"), row.scale);
    EXPECT_EQ(rows[0].at("per"), row.per);
    EXPECT_NEAR(std::stod(rows[0].at("scale_estimate")), row.scale_estimate,
                1e-12 * std::abs(row.scale_estimate));
    EXPECT_EQ(rows[0].at("scale_lower").substr(0, std::string(row.lower).size()), row.lower);
    EXPECT_EQ(rows[0].at("scale_upper").substr(0, std::string(row.upper).size()), row.upper);

    const nlohmann::json json = nlohmann::json::parse(format_model(results, output_format::json));
    const nlohmann::json &scale = json["coefficients"][0]["scale"];
    EXPECT_EQ(scale["name"], row.scale);
    // An end no number bounds is null in JSON and Inf or -Inf in TSV; a 0 is a number in both.
    EXPECT_EQ(scale["interval"][1].is_null(), std::string(row.upper) == "Inf");
    EXPECT_TRUE(json["sigma"].is_null());
}

INSTANTIATE_TEST_SUITE_P(
    Readings, ModelScaleTest,
    ::testing::Values(
        // logit -4.59512 is a fraction of 0.01; an unbounded lower end is the fraction 0.
        scale_case{"InterceptAsFraction",
                   column_kind::intercept,
                   1,
                   true,
                   -4.59511985013459,
                   {interval_end::unbounded_below(), interval_end::of(0)},
                   "fraction",
                   "1",
                   0.01,
                   "0",
                   "0.5"},
        scale_case{"SlopePerStep", column_kind::numeric, 10, true, 0.04, interval::of(0.02, 0.06),
                   "odds_ratio", "10", std::exp(0.4), "1.2214", "1.8221"},
        // A level without a mutant seen: its coefficient driven to -infinity.
        scale_case{"LevelAtAnEdge",
                   column_kind::level,
                   1,
                   true,
                   -INF,
                   {interval_end::unbounded_below(), interval_end::of(-1)},
                   "odds_ratio",
                   "1",
                   0,
                   "0",
                   "0.3678"},
        scale_case{"LevelUnboundedAbove",
                   column_kind::level,
                   1,
                   true,
                   2,
                   {interval_end::of(0), interval_end::unbounded_above()},
                   "odds_ratio",
                   "1",
                   std::exp(2),
                   "1",
                   "Inf"},
        scale_case{"MeanChangeSlope", column_kind::numeric, 10, false, 0.05,
                   interval::of(-0.01, 0.1), "slope", "10", 0.5, "-0.1", "1"}),
    [](const ::testing::TestParamInfo<scale_case> &info) { return info.param.name; });

} // namespace
} // namespace mutfreq
