// The cohort model's report read back by an independent parser (report_check.py): well-formed,
// every coordinate finite, every subject a marker (those with no mutant seen included), the
// input's text escaped, the methods paragraph citing the model's sources.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "report/model_report.hpp"
#include "report/report_checks.hpp"

namespace mutfreq::test {
namespace {

constexpr double INF = INFINITY;

// The values are given by position, so a change to the members of report_provenance has to be
// followed here.
report_provenance provenance() {
    return report_provenance{"1.0",       12345, 0, 0.95, {{"c.csv", "00"}}, "mutfreq model c.csv",
                             std::nullopt};
}

struct panel_case {
    const char *name;
    bool logit;
    std::vector<report_model_point> points;
    bool curve;
};

report_model model_of(const panel_case &row) {
    report_model model;
    model.formula = "~ age";
    model.figure_words = row.logit ? "mutant fraction" : "mean change";
    model.logit = row.logit;
    // The last figures of each coefficient follow from its estimate: 1/(1 + exp(5)) = 0.0067 for
    // the intercept of -5, and exp(0.03 * 10) = 1.35 for ten units of age. Every case uses them,
    // the linear one included.
    model.coefficients = {{"(Intercept)", -5, interval::of(-6, -4), "", "", "", "fraction", 0.0067,
                           interval::of(0.0025, 0.018)},
                          {"age",
                           0.03,
                           {interval_end::of(0.01), interval_end::unbounded_above()},
                           "9.1",
                           "1",
                           "0.0026",
                           "odds ratio per 10",
                           1.35,
                           {interval_end::of(1.1), interval_end::unbounded_above()}}};
    model.sigma = 0.4;
    model.sigma_range = interval::of(0, 0.9);
    model.subjects = row.points.size();
    model.groups = row.points.size();
    report_model_panel panel;
    // The test finds this name in the parsed text only if its angle brackets were escaped.
    panel.covariate = "age <years>";
    panel.points = row.points;
    // Without a curve the four vectors stay empty, and the panel holds points alone.
    if (row.curve) {
        for (int k = 0; k < 5; ++k) {
            // x runs through 20, 35, 50, 65 and 80, which spans the covariate values of the cases
            // that draw a curve.
            const double x = 20 + 15 * k;
            const double link = -6 + 0.03 * x;
            // The band is half a unit either side on the link scale and is transformed afterwards,
            // so in a logit case it stays between 0 and 1 and is lopsided: at x = 20 the link is
            // -5.4, giving 0.0045 with a band from 0.0027 to 0.0074.
            const auto f = [&](double v) { return row.logit ? 1 / (1 + std::exp(-v)) : v; };
            panel.curve_x.push_back(x);
            panel.curve.push_back(f(link));
            panel.band_lower.push_back(f(link - 0.5));
            panel.band_upper.push_back(f(link + 0.5));
        }
    }
    model.panels = {panel};
    return model;
}

class ModelReportTest : public ::testing::TestWithParam<panel_case> {};

TEST_P(ModelReportTest, ReadsBackWellFormedWithEverySubjectDrawn) {
    const panel_case &row = GetParam();
    scratch_directory folder;
    const auto file = folder.write("model.html", render_model_report(model_of(row), provenance()));
    const auto summary = report_check("markup", file);
    // The result is also empty when the script failed, but report_check has then recorded a
    // failure already, so the skip does not hide it.
    if (!summary) {
        SKIP_OR_FAIL("python3 not found");
    }
    ASSERT_TRUE((*summary)["well_formed"]) << (*summary)["error"];
    EXPECT_TRUE((*summary)["bad_geometry"].empty()) << (*summary)["bad_geometry"];
    EXPECT_TRUE((*summary)["references"].empty());
    // Stops before svgs[0] is read; model_of builds one panel, so one figure is expected.
    ASSERT_EQ((*summary)["svgs"].size(), 1u);
    EXPECT_EQ((*summary)["svgs"][0]["points"], row.points.size());
    // The parser has decoded the entities, so the searches use plain "<" and "&". Each case needs
    // a point named "S<1>&", or the second search fails.
    const std::string text = (*summary)["text"];
    EXPECT_NE(text.find("age <years>"), std::string::npos);
    EXPECT_NE(text.find("S<1>&"), std::string::npos);
    EXPECT_NE(text.find("Pinheiro & Bates 1995"), std::string::npos);
    EXPECT_NE(text.find("Self & Liang 1987"), std::string::npos);
    // The footer names no bootstrap where there was none.
    EXPECT_EQ(text.find("bootstrap replicates"), std::string::npos);
}

report_model_point seen(double x, double f, double lo, double hi) {
    return {"S" + std::to_string(static_cast<int>(x)), x, f, interval::of(lo, hi)};
}

// A subject with no mutant seen has no estimate, only an interval from 0 to the upper bound hi.
// Its name carries markup characters and is the same for each such point.
report_model_point zero(double x, double hi) {
    return {"S<1>&", x, std::nullopt, {interval_end::of(0), interval_end::of(hi)}};
}

// The case names go unchanged into the test names, so they must be unique and keep to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Panels, ModelReportTest,
    ::testing::Values(
        panel_case{"FractionsWithZeros",
                   true,
                   {seen(20, 0.002, 0.0005, 0.006), zero(35, 0.004), seen(50, 0.01, 0.004, 0.02),
                    zero(80, 0.01)},
                   true},
        // Every subject without a mutant: the axis still has a range, and no curve.
        panel_case{"OnlyZeros", true, {zero(30, 0.01), zero(60, 0.02)}, false},
        // One subject's interval unbounded above, and all at one value of the covariate.
        panel_case{"UnboundedEndsAtOneCovariateValue",
                   true,
                   {{"S<1>&", 40, 0.5, {interval_end::of(0.1), interval_end::of(1)}},
                    seen(40, 0.01, 0.001, 0.03)},
                   false},
        panel_case{"MeanChangeOnALinearAxis",
                   false,
                   {seen(20, -0.5, -1.5, 0.2),
                    seen(50, 0.3, -0.2, 0.9),
                    {"S<1>&", 70, 1.1, {interval_end::of(0.2), interval_end::unbounded_above()}}},
                   true}),
    [](const ::testing::TestParamInfo<panel_case> &info) { return info.param.name; });

} // namespace
} // namespace mutfreq::test
