// A likelihood solve that fails (injected through the analysis's interval solvers) takes away only
// the ends it could not find: every writer and the report show them as missing, with the warning
// that names them, and no number in their place; the subject's other figures are all there.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "analysis/subject_result.hpp"
#include "classic/service/classic_service.hpp"
#include "output/report_adapter.hpp"
#include "output/writers.hpp"
#include "report/html_report.hpp"
#include "support/capture.hpp"
#include "tables/table_reader.hpp"

namespace mutfreq {
namespace {

using inference::critical_values;
using inference::profile_workspace;
using inference::subject_model;

// The mutant fraction's solve fails at both ends, the total rate's at its upper end.
inference::interval_solvers failing_solvers() {
    inference::interval_solvers solvers;
    solvers.fraction = [](const subject_model &, const critical_values &, profile_workspace &) {
        return interval{};
    };
    solvers.total = [](const subject_model &m, const critical_values &q, profile_workspace &w) {
        interval ends = inference::total_interval(m, q, w);
        ends.upper = interval_end::unknown();
        return ends;
    };
    return solvers;
}

struct analysed {
    data_set data;
    subject_result result;
};

analysed analyse_with_failures() {
    const table_input input =
        read_table_files({std::string(EXAMPLES_DIR) + "/example_wide.csv"}, {});
    analysed out{input.subjects.at(0), {}};
    const classic::bootstrap_analysis bootstrap = classic::analyse(out.data, 12345, 100, false);
    out.result = summarise_subject(out.data, bootstrap, 12345, 100);
    inference::likelihood_results likelihood =
        *inference::analyse_likelihood(out.data, 0.95, failing_solvers());
    out.result.findings.insert(out.result.findings.end(), likelihood.warnings.begin(),
                               likelihood.warnings.end());
    attach_likelihood(out.result, std::move(likelihood));
    return out;
}

TEST(FailedFigure, EveryFormatShowsTheMissingEndsAndKeepsTheRest) {
    const analysed a = analyse_with_failures();
    const subject_result &r = a.result;
    ASSERT_TRUE(r.likelihood);

    // TSV: the failed ends are NA (never Inf or -Inf); the classic figures and d0's lower end
    // (from the total's upper end) as well; the other ends are numbers.
    const std::string tsv = format_delimited({r}, '\t', false);
    const std::vector<std::string> header = test::fields_of(tsv.substr(0, tsv.find('\n')), '\t');
    const std::vector<std::string> row = test::fields_of(tsv.substr(tsv.find('\n') + 1), '\t');
    ASSERT_EQ(header.size(), row.size());
    const auto cell = [&](const std::string &column) {
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (header[i] == column) {
                return row[i];
            }
        }
        return std::string("no column ") + column;
    };
    for (const char *column :
         {"mutant_fraction_likelihood_lower", "mutant_fraction_likelihood_upper",
          "total_rate_likelihood_upper", "d0_likelihood_lower"}) {
        EXPECT_EQ(cell(column), "NA") << column;
    }
    for (const char *column :
         {"total_rate", "d0", "mutant_fraction", "mutant_fraction_likelihood_estimate",
          "total_rate_likelihood_lower", "d0_likelihood_upper", "mutant_fraction_lower"}) {
        EXPECT_NE(cell(column), "NA") << column;
        EXPECT_TRUE(std::isfinite(std::stod(cell(column)))) << column;
    }
    EXPECT_NE(cell("estimated_ge_likelihood_upper").find("NA;NA"), std::string::npos);
    EXPECT_NE(cell("warnings")
                  .find("both ends of the likelihood interval of the mutant fraction "
                        "could not be computed"),
              std::string::npos);

    // JSON: null ends, numbers elsewhere, and the warning.
    const nlohmann::json json = nlohmann::json::parse(format_json({r})).at(0);
    EXPECT_TRUE(json["mutant_fraction"]["likelihood_interval"][0].is_null());
    EXPECT_TRUE(json["mutant_fraction"]["likelihood_interval"][1].is_null());
    EXPECT_TRUE(json["total_rate"]["likelihood_interval"][0].is_number());
    EXPECT_TRUE(json["total_rate"]["likelihood_interval"][1].is_null());
    EXPECT_TRUE(json["mutant_fraction"]["estimate"].is_number());
    bool warned = false;
    for (const auto &w : json["warnings"]) {
        warned = warned || w.get<std::string>().find("upper end of the likelihood interval of "
                                                     "the total rate") != std::string::npos;
    }
    EXPECT_TRUE(warned);

    // Text: NA, never "nan" nor an upper end read as "unbounded".
    const std::string text = format_text({r});
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("unbounded"), std::string::npos) << text;
    EXPECT_NE(text.find("interval NA to NA"), std::string::npos) << text;
}

TEST(FailedFigure, TheReportShowsADashAndTheWarning) {
    const analysed a = analyse_with_failures();
    const report_subject s = make_report_subject(a.data, &a.result, *a.result.likelihood);
    EXPECT_FALSE(s.mutant_fraction_likelihood.known());
    EXPECT_FALSE(s.figures.at(0).likelihood.known());
    EXPECT_FALSE(s.figures.at(1).likelihood.known());
    EXPECT_TRUE(s.profile_curve.empty());
    EXPECT_TRUE(std::isfinite(s.mutant_fraction));
    const std::string html = render_html_report({s}, std::nullopt, report_provenance{});
    // No number from nothing: "nan" only inside words (dominant-baseline).
    EXPECT_FALSE(std::regex_search(html, std::regex("[^a-z]nan[^a-z]|NaN|inf[^o]")));
    // The summary table's likelihood cell of the fraction is a dash.
    EXPECT_NE(html.find("<td class=\"text\">mutant fraction</td><td>0.01616</td><td>—</td>"),
              std::string::npos);
    EXPECT_NE(html.find("both ends of the likelihood interval of the mutant fraction could not be "
                        "computed"),
              std::string::npos);
}

} // namespace
} // namespace mutfreq
