// The traces section: the decimation that keeps every peak of a long trace, and the section read
// back by an XML parser with its marks, failed and flagged wells and size-standard panels.
#include "report/trace_section.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/html_report.hpp"
#include "report/report_checks.hpp"
#include "support/report_example.hpp"

namespace mutfreq {
namespace {

// Every column's lowest and highest value survive, in order, and nothing else: checked against a
// direct scan of the columns on a noisy trace with one-sample spikes and dips.
TEST(TraceDecimation, KeepsEachColumnsExtremesInOrder) {
    std::vector<view_point> points;
    std::uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1664525u + 1013904223u;
        double y = 100 + static_cast<double>(state >> 24) / 8;
        if (i % 997 == 0) {
            y = 30000; // a peak one scan wide
        }
        if (i % 1499 == 0) {
            y = -500; // a dip one scan wide
        }
        points.push_back({10 + i * 0.01, y});
    }
    const std::vector<view_point> kept = decimate_min_max(points, 10, 1);
    ASSERT_LE(kept.size(), 2u * 200u + 2u);
    for (int column = 0; column < 200; ++column) {
        double lo = INFINITY;
        double hi = -INFINITY;
        for (const view_point &p : points) {
            if (std::floor(p.x - 10) == column) {
                lo = std::min(lo, p.y);
                hi = std::max(hi, p.y);
            }
        }
        double kept_lo = INFINITY;
        double kept_hi = -INFINITY;
        int in_column = 0;
        for (const view_point &p : kept) {
            if (std::floor(p.x - 10) == column) {
                kept_lo = std::min(kept_lo, p.y);
                kept_hi = std::max(kept_hi, p.y);
                ++in_column;
            }
        }
        EXPECT_EQ(kept_lo, lo) << column;
        EXPECT_EQ(kept_hi, hi) << column;
        EXPECT_LE(in_column, 2) << column;
    }
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(),
                               [](const view_point &a, const view_point &b) { return a.x < b.x; }));
}

TEST(TraceDecimation, SmallInputs) {
    struct row {
        std::vector<view_point> in;
        std::vector<double> kept_x;
    };
    const std::vector<row> rows = {
        {{}, {}},
        {{{0.5, 3}}, {0.5}},
        {{{0.1, 5}, {0.2, 5}, {0.3, 5}}, {0.1}},      // a flat column: one point
        {{{0.1, 9}, {0.5, 1}, {0.9, 4}}, {0.1, 0.5}}, // the max comes first
        {{{0.1, 1}, {0.5, 9}, {1.2, 4}, {1.3, 2}}, {0.1, 0.5, 1.2, 1.3}},
    };
    for (const row &r : rows) {
        std::vector<double> xs;
        for (const view_point &p : decimate_min_max(r.in, 0, 1)) {
            xs.push_back(p.x);
        }
        EXPECT_EQ(xs, r.kept_x);
    }
}

// A Gaussian peak of `height` at `size` over a flat baseline, sampled every 0.1 bp.
std::vector<trace_point> peak_trace(double lo, double hi, double size, double height) {
    std::vector<trace_point> points;
    for (double x = lo; x <= hi; x += 0.1) {
        points.push_back({x, 20 + height * std::exp(-0.5 * std::pow((x - size) / 0.4, 2))});
    }
    return points;
}

report_traces example_traces() {
    report_traces traces;
    traces.dye = "6-FAM";
    report_trace_run run{"R1", {}};
    report_trace_well called{"A1", "s1", "subject <1>", 90, 130, peak_trace(90, 130, 110, 4000),
                             {},   "",   false};
    called.marks = {{110, 4000, trace_mark_kind::progenitor, 110},
                    {106.2, 400, trace_mark_kind::stutter, 0},
                    {118, 60, trace_mark_kind::below_height, 0},
                    {121.7, 900, trace_mark_kind::off_ladder, 0},
                    {150, 900, trace_mark_kind::mutant, 150}}; // outside the range: not drawn
    run.wells.push_back(called);
    run.wells.push_back(
        report_trace_well{"A2", "s2", "subject <1>", 90, 130, {}, {}, "standard not found", true});
    report_trace_well flagged{"A3",
                              "s3",
                              "subject <1>",
                              90,
                              130,
                              peak_trace(90, 130, 114, 800),
                              {{114, 800, trace_mark_kind::mutant, 114}},
                              "",
                              true};
    run.wells.push_back(flagged);
    traces.runs.push_back(run);

    report_standard_panel panel{"s3", "A3", "GS500LIZ", "LIZ", {"1 of 16 fragments not matched"},
                                {},   {},   16,         0.21,  0.08};
    for (int scan = 0; scan < 8000; ++scan) {
        panel.points.push_back({static_cast<double>(scan), 30.0 + (scan % 500 == 250 ? 2000 : 0)});
    }
    for (int k = 0; k < 15; ++k) {
        panel.matched.push_back({250.0 + 500 * k, 35.0 + 30 * k, k == 3 ? 0.21 : 0.05});
    }
    traces.standards.push_back(panel);
    traces.standards.push_back(report_standard_panel{
        "s2", "A2", "GS500LIZ", "LIZ", {"standard not found"}, {}, {}, 16, 0, 0});
    return traces;
}

TEST(TraceSection, DrawsEveryWellAndFlaggedStandard) {
    report_wells wells;
    wells.traces = example_traces();
    const std::string html = render_html_report(test::example_report_subjects(), std::nullopt,
                                                test::example_report_provenance(), &wells);
    const test::scratch_directory dir;
    const auto summary = test::report_check("markup", dir.write("report.html", html));
    if (!summary) {
        SKIP_OR_FAIL("python3 not found: the report's markup is not parsed here");
    }
    ASSERT_TRUE((*summary)["well_formed"].get<bool>()) << summary->value("error", "");
    EXPECT_TRUE((*summary)["bad_geometry"].empty()) << (*summary)["bad_geometry"].dump();
    EXPECT_EQ((*summary)["tags"].value("style", 0), 1);

    struct figure {
        std::string title;
        int points; // marks with a tooltip
    };
    // The run: four marks of A1 in range and A3's one. A3's standard: each matched fragment in
    // the trace and in the fit. A2's: nothing matched, nothing marked.
    const std::vector<figure> expected = {{"Traces of run R1", 4 + 1},
                                          {"Size standard of A3 s3", 15 + 15},
                                          {"Size standard of A2 s2", 0}};
    std::vector<figure> found;
    for (const auto &svg : (*summary)["svgs"]) {
        const std::string title = svg["title"];
        if (title.starts_with("Traces") || title.starts_with("Size standard")) {
            found.push_back({title, svg["points"]});
            EXPECT_GT(svg["texts"].get<int>(), 0);
            EXPECT_EQ(svg["labelledby"],
                      svg["title_id"].get<std::string>() + " " + svg["desc_id"].get<std::string>());
        }
    }
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(found[i].title, expected[i].title);
        EXPECT_EQ(found[i].points, expected[i].points) << expected[i].title;
    }
    const std::string text = (*summary)["text"];
    for (const char *shown :
         {"failed", "standard not found", "1 of 16 fragments not matched",
          "110.00 bp, 4000 RFU: allele 110 (progenitor)", "off-ladder", "subject <1>", "6-FAM"}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    }
    // The standard's 8000 scans drawn at most two points per column of its 420-unit frame.
    const std::size_t panel = html.find("id=\"standard-1-title\"");
    const std::size_t panel_end = html.find("</svg>", panel);
    ASSERT_NE(panel, std::string::npos);
    const std::string drawn = html.substr(panel, panel_end - panel);
    EXPECT_LE(std::count(drawn.begin(), drawn.end(), 'L'), 2 * 420 + 2 * 30);
}

TEST(TraceSection, AbsentWithoutTraces) {
    std::string out;
    append_trace_section(out, report_traces{});
    EXPECT_EQ(out, "");
}

} // namespace
} // namespace mutfreq
