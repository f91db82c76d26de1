#include "report/html_report.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/report_checks.hpp"
#include "support/report_example.hpp"

namespace mutfreq {
namespace {

using nlohmann::json;

// The report written to a scratch file and read back by the XML parser of report_check.py.
json parsed(const std::string &html) {
    const test::scratch_directory dir;
    const auto file = dir.write("report.html", html);
    auto summary = test::report_check("markup", file);
    if (!summary) {
        return json();
    }
    return *summary;
}

#define SKIP_WITHOUT(summary)                                                                      \
    if ((summary).is_null()) {                                                                     \
        SKIP_OR_FAIL("python3 not found: the report's markup is not parsed here");                 \
    }

// What every report must be, whatever went in: well-formed, every figure an image with a title and
// a description it names, no element or attribute that runs or fetches anything, and no number in
// a drawing that is not finite or has more than two decimals.
void expect_safe_and_well_formed(const json &summary) {
    ASSERT_TRUE(summary["well_formed"].get<bool>()) << summary.value("error", "");
    for (const char *tag : {"script", "img", "iframe", "object", "embed", "link", "image",
                            "foreignObject", "use", "a:href", "base", "form", "audio", "video"}) {
        EXPECT_FALSE(summary["tags"].contains(tag)) << tag;
    }
    EXPECT_EQ(summary["tags"].value("style", 0), 1);
    EXPECT_TRUE(summary["event_attributes"].empty()) << summary["event_attributes"].dump();
    for (const auto &reference : summary["references"]) {
        EXPECT_EQ(reference.get<std::string>().rfind("#subject-", 0), 0u) << reference;
    }
    EXPECT_TRUE(summary["bad_geometry"].empty()) << summary["bad_geometry"].dump();
    for (const auto &svg : summary["svgs"]) {
        EXPECT_EQ(svg["role"], "img");
        ASSERT_TRUE(svg["title_id"].is_string() && svg["desc_id"].is_string()) << svg.dump();
        EXPECT_EQ(svg["labelledby"],
                  svg["title_id"].get<std::string>() + " " + svg["desc_id"].get<std::string>());
        EXPECT_GT(svg["texts"].get<int>(), 0);
    }
}

TEST(HtmlReport, ExampleHasEveryFigureWithItsPoints) {
    const std::string html =
        render_html_report(test::example_report_subjects(), test::example_report_comparisons(),
                           test::example_report_provenance());
    const json summary = parsed(html);
    SKIP_WITHOUT(summary);
    expect_safe_and_well_formed(summary);

    // The forest plot (one square per subject), then per subject the dose-response plot (one point
    // per allele and run, and again per mutant and run in the mutants' panel) and the profile.
    struct figure {
        std::string title_start;
        int points;
    };
    const std::vector<figure> expected = {
        {"Mutant fraction by subject", 3},
        {"Fraction of wells positive against ge: example", 3 * 3 + 1 * 3},
        {"Profile likelihood of the mutant fraction: example", 0},
        {"Fraction of wells positive against ge: homozygous", 3 * 3 + 2 * 3},
        {"Profile likelihood of the mutant fraction: homozygous", 0},
        {"Fraction of wells positive against ge: rare mutant", 3 * 2 + 1 * 2},
        {"Profile likelihood of the mutant fraction: rare mutant", 0},
    };
    const auto &svgs = summary["svgs"];
    ASSERT_EQ(svgs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(svgs[i]["title"], expected[i].title_start);
        EXPECT_EQ(svgs[i]["points"], expected[i].points) << expected[i].title_start;
    }
    // One fitted curve per allele with a rate, in each panel it is drawn in, plus one legend sample
    // per allele: 3 + 1 + 3, 3 + 2 + 3, 3 + 1 + 3.
    EXPECT_EQ(summary["classes"]["fit"], 7 + 8 + 7);
    EXPECT_EQ(summary["classes"]["profile"], 3);
    EXPECT_EQ(summary["classes"]["warnings"], 2);

    // Nothing anywhere in the file that names something to fetch.
    for (const char *fetch : {"http:", "https:", "url(", "@import", "src=", "//"}) {
        EXPECT_EQ(html.find(fetch), std::string::npos) << fetch;
    }
    const std::string text = summary["text"];
    for (const char *shown :
         {"0.01616", "[0.008398, 0.02764]", "[0.006662, 0.02566]", "seed 0", "examples/several.csv",
          "mutfreq analyse --seed 0 --report report.html"}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    }
}

TEST(HtmlReport, HostileTextsShowAsTextAndNothingElse) {
    const json summary = parsed(render_html_report(test::hostile_report_subjects(),
                                                   test::hostile_report_comparisons(),
                                                   test::hostile_report_provenance()));
    SKIP_WITHOUT(summary);
    expect_safe_and_well_formed(summary);
    const std::string text = summary["text"];
    const auto texts = test::hostile_texts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i == 4) {
            continue; // the one with control bytes, below
        }
        EXPECT_NE(text.find(texts[i]), std::string::npos) << texts[i];
    }
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_NE(text.find("bell" + r + " nul" + r + " " + r + r + " bad utf-8 " + r),
              std::string::npos);
    // The hostile markup made no element of its own: only the report's one style element, and
    // svg elements only as many as the report draws (a forest plot and two per subject).
    EXPECT_EQ(summary["tags"]["svg"], 1 + 2 * 4);
}

// Numbers that are not finite, missing intervals, empty tables and an unusable level: a report
// that says so in words, draws nothing from them, and stays well-formed.
TEST(HtmlReport, MissingAndNonFiniteValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto subjects = test::example_report_subjects();

    auto &saturated = subjects[0];
    saturated.name = "saturated";
    saturated.alleles[2].seen = {88, 120, 88};
    saturated.alleles[2].rate = std::nullopt;
    saturated.alleles[2].rate_interval = interval::of(2.1, inf);
    saturated.alleles[1].rate = inf;
    saturated.figures[0].estimate = inf;
    saturated.figures[0].likelihood = interval::of(1.9, inf);
    saturated.figures[1].estimate = 0;
    saturated.mutant_fraction = nan;
    saturated.mf_asin = nan;
    saturated.mf_asin_bootstrap = interval::of(nan, nan);
    saturated.mutant_fraction_likelihood = interval::of(0, inf);
    saturated.profile_curve = {{0, nan}, {0.01, 2}, {nan, 1}, {0.02, inf}, {0.03, 5}, {1e300, 1}};
    saturated.runs[1].ge = nan;
    saturated.level = 7;

    auto &empty = subjects[1];
    empty.name = "";
    empty.runs.clear();
    empty.alleles.clear();
    empty.profile_curve.clear();
    empty.mutant_fraction_likelihood = interval{};
    empty.warnings.clear();

    auto &one_run = subjects[2];
    one_run.runs.resize(1);
    for (auto &allele : one_run.alleles) {
        allele.seen.resize(1);
        allele.gof = {0, 0, nan, false};
    }
    one_run.runs[0].wells = 0; // no wells: no point, no division by zero
    one_run.alleles[0].seen = {-3};

    report_comparisons comparisons{nan, 0, nan, {{"a", "b", inf, nan, nan, nan}}};
    report_provenance provenance = test::example_report_provenance();
    provenance.level = nan;

    const std::string html = render_html_report(subjects, comparisons, provenance);
    const json summary = parsed(html);
    SKIP_WITHOUT(summary);
    expect_safe_and_well_formed(summary);
    const std::string text = summary["text"];
    for (const char *said : {"no finite estimate", "[2.100, \xE2\x88\x9E)",
                             "not testable (one run)", "No run with a usable ge"}) {
        EXPECT_NE(text.find(said), std::string::npos) << said;
    }
    // The unbounded likelihood interval of the fraction ends in an arrow, in the forest plot and
    // beneath the profile.
    EXPECT_EQ(summary["classes"]["arrow"], 2);
    for (const char *word : {"nan", "inf"}) {
        EXPECT_EQ(html.find(std::string("\"") + word), std::string::npos) << word;
        EXPECT_EQ(html.find(std::string(" ") + word + "\""), std::string::npos) << word;
    }

    // No subjects at all: a page with its footer.
    const json nothing = parsed(render_html_report({}, std::nullopt, provenance));
    expect_safe_and_well_formed(nothing);
    EXPECT_TRUE(nothing["svgs"].empty());
}

// 96 subjects: the forest plot is split into figures that each fit a printed page, and every
// subject has its square in one of them.
TEST(HtmlReport, ManySubjectsSplitTheForestPlot) {
    const auto example = test::example_report_subjects();
    std::vector<report_subject> subjects;
    for (int i = 0; i < 96; ++i) {
        subjects.push_back(example[i % example.size()]);
        subjects.back().name = "subject " + std::to_string(i + 1);
    }
    const json summary =
        parsed(render_html_report(subjects, std::nullopt, test::example_report_provenance()));
    SKIP_WITHOUT(summary);
    expect_safe_and_well_formed(summary);
    int forests = 0;
    int squares = 0;
    for (const auto &svg : summary["svgs"]) {
        if (svg["title"] == "Mutant fraction by subject") {
            ++forests;
            squares += svg["points"].get<int>();
            // 36 rows of 24 units and the axes: never taller than wide by much.
            EXPECT_LE(std::stod(svg["view_box"].get<std::string>().substr(8)), 1000.0);
        }
    }
    EXPECT_EQ(forests, 3);
    EXPECT_EQ(squares, 96);
    EXPECT_EQ(summary["svgs"].size(), 3u + 2 * 96);
}

} // namespace
} // namespace mutfreq
