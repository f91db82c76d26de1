// The spectrum plot's geometry read back from its SVG: a point sits at its change unless the other
// lineage has a point at the same change (then the two are set apart, left and right), and the
// rate axis' title clears its tick labels however many digits they have.
#include "report/spectrum_plot.hpp"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mutfreq {
namespace {

// The numeric value of `attribute` in the element starting at `at`.
double attribute_at(const std::string &svg, std::size_t at, const std::string &attribute) {
    const std::size_t found = svg.find(' ' + attribute + "=\"", at);
    return std::stod(svg.substr(found + attribute.size() + 3));
}

// The text of each element of `css_class`, with the value of `attribute` (x of a text).
std::map<std::string, double> texts_of(const std::string &svg, const std::string &css_class) {
    std::map<std::string, double> texts;
    const std::string open = "<text class=\"" + css_class + "\"";
    for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
        const std::size_t begin = svg.find('>', at) + 1;
        texts[svg.substr(begin, svg.find('<', begin) - begin)] = attribute_at(svg, at, "x");
    }
    return texts;
}

// The x of each error bar, in the order of the points.
std::vector<double> bar_positions(const std::string &svg) {
    std::vector<double> xs;
    const std::string open = "<line class=\"errorbar\"";
    for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
        xs.push_back(attribute_at(svg, at, "x1"));
    }
    return xs;
}

report_spectrum_point point(int lineage, double change, double rate) {
    return {"s", lineage, change, false, rate, interval::of(rate / 4, rate * 3)};
}

report_spectrum two_lineages(std::vector<report_spectrum_point> points) {
    report_spectrum s;
    s.lineages.resize(2);
    s.lineages[0].progenitor = "94";
    s.lineages[1].progenitor = "104";
    s.points = std::move(points);
    return s;
}

TEST(SpectrumPlot, PointsAtTheirChangeUnlessBothLineagesShareIt) {
    struct row {
        const char *what;
        std::vector<report_spectrum_point> points;
        std::vector<double> offsets; // of each point from its change, in repeats
    };
    const std::vector<row> rows = {
        {"one lineage's points, two lineages in the subject",
         {point(0, -3, 0.01), point(0, -1, 0.02), point(1, 2, 0.01)},
         {0, 0, 0}},
        {"both lineages at -1, one of them alone at -3",
         {point(0, -1, 0.02), point(1, -1, 0.01), point(0, -3, 0.01)},
         {-0.12, 0.12, 0}},
        {"an equidistant size at a lineage's change",
         {point(0, 1, 0.02), point(-1, 1, 0.01)},
         {0, 0}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::string svg;
        append_spectrum_plot(svg, two_lineages(r.points), "S", "spectrum");
        const std::map<std::string, double> ticks = texts_of(svg, "tick-x");
        ASSERT_TRUE(ticks.count("0") && ticks.count("-1")) << svg;
        const double per_repeat = ticks.at("0") - ticks.at("-1");
        const std::vector<double> bars = bar_positions(svg);
        ASSERT_EQ(bars.size(), r.points.size());
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const double at = ticks.at("0") + per_repeat * (r.points[i].change_repeats);
            EXPECT_NEAR((bars[i] - at) / per_repeat, r.offsets[i], 1e-3)
                << i; // coordinates in 0.01 units
        }
    }
}

// Tick labels are right-aligned at their x; a character of the 12.5 px sans-serif digits is about
// 0.556 em wide. The title is turned a quarter left, so its glyphs reach about 0.75 em (ascent)
// left of its baseline and 0.25 em (descent) right of it at 13 px.
TEST(SpectrumPlot, RateTitleClearsTheTickLabels) {
    for (const double rate : {0.02, 0.001, 0.00004}) {
        SCOPED_TRACE(rate);
        std::string svg;
        append_spectrum_plot(svg, two_lineages({point(0, -1, rate)}), "S", "spectrum");
        const std::size_t title = svg.find("class=\"title-y\" transform=\"translate(");
        ASSERT_NE(title, std::string::npos);
        const double baseline = std::stod(svg.substr(svg.find('(', title) + 1));
        const double title_right = baseline + 0.25 * 13;
        EXPECT_GT(baseline - 0.75 * 13, 0) << "the title leaves the figure";
        for (const auto &[label, x] : texts_of(svg, "tick-y")) {
            const double label_left = x - 0.556 * 12.5 * static_cast<double>(label.size());
            EXPECT_LT(title_right, label_left) << label;
        }
    }
}

} // namespace
} // namespace mutfreq
