// The dose-response plot of a subject with many mutants: once a mutant colour would serve two
// mutants, every mutant's curve is named by its size beside the plot, the labels inside the
// panel's height and far enough apart to read; with few mutants there are no such labels.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/plots.hpp"
#include "report/svg_plot.hpp"
#include "support/report_example.hpp"

namespace mutfreq {
namespace {

struct curve_label {
    std::string text;
    double y;
};

std::vector<curve_label> curve_labels(const std::string &svg) {
    std::vector<curve_label> labels;
    const std::string open = "<text class=\"curve-label\"";
    for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
        const std::size_t y = svg.find(" y=\"", at) + 4;
        const std::size_t begin = svg.find('>', at) + 1;
        labels.push_back(
            {svg.substr(begin, svg.find('<', begin) - begin), std::stod(svg.substr(y))});
    }
    return labels;
}

// The example subject (progenitors 94 and 98, mutant 88) with mutants added up to `mutants`, each
// seen in a few wells of every run; `same_rate`: all at one rate, so that their curves end
// together.
report_subject with_mutants(int mutants, bool same_rate) {
    report_subject subject = test::example_report_subjects()[0];
    for (int m = 1; m < mutants; ++m) {
        const int seen = same_rate ? 3 : 1 + m % 9;
        subject.alleles.push_back({std::to_string(100 + 2 * m),
                                   false,
                                   {seen, seen, seen},
                                   seen / (2 * 0.75 * 120.0),
                                   interval::of(0.001, 0.05),
                                   {}});
    }
    return subject;
}

TEST(DosePlot, ManyMutantsAreNamedBesideTheirCurves) {
    struct row {
        int mutants;
        bool same_rate;
    };
    // The panel's data area: TOP 34 to 34 + 250 (plots.cpp); labels 13 units apart where 250
    // holds them, else spread evenly over it.
    constexpr double TOP = 34;
    constexpr double HEIGHT = 250;
    for (const row r : {row{MUTANT_COLOUR_COUNT, false}, row{MUTANT_COLOUR_COUNT + 1, false},
                        row{12, false}, row{12, true}, row{40, true}}) {
        SCOPED_TRACE(std::to_string(r.mutants) + (r.same_rate ? " mutants at one rate" : ""));
        const report_subject subject = with_mutants(r.mutants, r.same_rate);
        std::string svg;
        append_dose_response_plot(svg, subject, "dose");
        const std::vector<curve_label> labels = curve_labels(svg);
        if (r.mutants <= MUTANT_COLOUR_COUNT) {
            EXPECT_TRUE(labels.empty());
            continue;
        }
        std::multiset<std::string> named;
        std::multiset<std::string> mutants;
        for (const curve_label &l : labels) {
            named.insert(l.text);
        }
        for (const report_allele &a : subject.alleles) {
            if (!a.progenitor) {
                mutants.insert(a.size_text);
            }
        }
        EXPECT_EQ(named, mutants);
        std::vector<double> ys;
        for (const curve_label &l : labels) {
            ys.push_back(l.y);
        }
        std::sort(ys.begin(), ys.end());
        const double spacing = std::min(13.0, HEIGHT / static_cast<double>(ys.size() - 1));
        EXPECT_GE(ys.front(), TOP - 0.01);
        EXPECT_LE(ys.back(), TOP + HEIGHT + 0.01);
        for (std::size_t i = 1; i < ys.size(); ++i) {
            EXPECT_GE(ys[i] - ys[i - 1], spacing - 0.02) << i; // coordinates in 0.01 units
        }
    }
}

} // namespace
} // namespace mutfreq
