// From results to the report's values: the subjects of the example file (an unseen mutant, a
// saturated progenitor, the profile curve each carries), the comparisons table and the command
// line of the footer.
#include "output/report_adapter.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inference/profile_curve.hpp"
#include "tables/table_reader.hpp"

namespace mutfreq {
namespace {

const std::vector<data_set> &example_subjects() {
    static const std::vector<data_set> subjects =
        read_table_files({std::string(EXAMPLES_DIR) + "/subjects.csv"}, {}).subjects;
    return subjects;
}

const data_set &subject_named(const std::string &name) {
    for (const data_set &data : example_subjects()) {
        if (data.subject == name) {
            return data;
        }
    }
    throw std::runtime_error("no subject " + name);
}

TEST(ReportAdapter, SubjectsOfTheExampleFile) {
    // S03: mutant 90 never seen is drawn as an allele seen in no well, with its rate's upper bound;
    // without bootstrap results the estimates are the likelihood's and the bootstrap is missing.
    const data_set &unseen = subject_named("S03");
    const inference::likelihood_results likelihood = *inference::analyse_likelihood(unseen);
    const report_subject s = make_report_subject(unseen, nullptr, likelihood);
    ASSERT_EQ(s.alleles.size(), 3u);
    EXPECT_EQ(s.alleles[2].size_text, "90");
    EXPECT_FALSE(s.alleles[2].progenitor);
    EXPECT_EQ(s.alleles[2].seen, (std::vector<int>{0, 0}));
    EXPECT_EQ(s.alleles[2].rate, 0.0);
    ASSERT_TRUE(s.alleles[2].rate_interval.finite());
    EXPECT_GT(s.alleles[2].rate_interval.upper.extended(), 0);
    EXPECT_EQ(s.mutant_fraction, 0);
    ASSERT_EQ(s.figures.size(), 2u);
    EXPECT_EQ(s.figures[0].label, "total rate 1/d0");
    EXPECT_EQ(s.figures[0].estimate, *likelihood.total_rate.estimate);
    EXPECT_EQ(s.figures[0].likelihood, likelihood.total_rate.likelihood_interval);
    EXPECT_FALSE(s.figures[0].bootstrap.known());
    EXPECT_EQ(s.figures[1].estimate, *likelihood.d0.estimate);
    EXPECT_TRUE(std::isnan(s.mf_asin));
    ASSERT_TRUE(s.profile_threshold.has_value());
    EXPECT_NEAR(*s.profile_threshold, -2 * std::log(0.025), 1e-12);
    EXPECT_EQ(s.runs.size(), 2u);
    EXPECT_EQ(s.runs[1].wells, 96);

    // The whole file through the pool, one thread or two alike; S04's progenitor 94, seen in every
    // well, has no rate and an interval without upper bound, and so has the total rate.
    const std::vector<report_subject> one = make_report_subjects(example_subjects(), {}, 0.95, 1);
    const std::vector<report_subject> two = make_report_subjects(example_subjects(), {}, 0.95, 2);
    ASSERT_EQ(one.size(), 5u);
    for (std::size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(one[i].name, example_subjects()[i].subject);
        EXPECT_EQ(one[i].profile_curve, two[i].profile_curve);
        EXPECT_EQ(one[i].warnings, two[i].warnings);
    }
    // Each curve is the inference library's, sampled out to PROFILE_REACH times the deviance its
    // interval's ends solve for: the chi-square quantile, or for S03 (estimate 0) the exact bound.
    const double chi_square = 1.959963984540054 * 1.959963984540054;
    const double edge = -2 * std::log(0.025);
    for (const std::size_t i : {0, 2}) {
        const data_set &data = example_subjects()[i];
        const auto sampled =
            inference::sample_fraction_profile(data, *inference::analyse_likelihood(data),
                                               PROFILE_REACH * (i == 2 ? edge : chi_square));
        ASSERT_EQ(one[i].profile_curve.size(), sampled.size()) << data.subject;
        for (std::size_t k = 0; k < sampled.size(); ++k) {
            EXPECT_EQ(one[i].profile_curve[k].first, sampled[k].fraction);
            EXPECT_EQ(one[i].profile_curve[k].second, sampled[k].deviance);
        }
    }
    const report_subject &saturated = one[3];
    ASSERT_EQ(saturated.alleles[1].size_text, "94");
    EXPECT_FALSE(saturated.alleles[1].rate.has_value());
    ASSERT_TRUE(saturated.alleles[1].rate_interval.known());
    EXPECT_TRUE(saturated.alleles[1].rate_interval.upper.is_unbounded());
    ASSERT_TRUE(saturated.figures.at(0).likelihood.known());
    EXPECT_TRUE(saturated.figures[0].likelihood.upper.is_unbounded());
    EXPECT_FALSE(std::isfinite(saturated.figures[0].estimate));
    EXPECT_FALSE(saturated.warnings.empty());
}

TEST(ReportAdapter, ComparisonsNameTheSubjectsAndTakeTheObservedDirection) {
    inference::fraction_comparison comparison;
    comparison.statistic = 9.5;
    comparison.df = 2;
    comparison.p = 0.0087;
    inference::pair_test first_greater;
    first_greater.first = 0;
    first_greater.second = 1;
    first_greater.statistic = 4;
    first_greater.signed_root = 2;
    first_greater.p_two_sided = 0.0455;
    first_greater.p_first_greater = 0.02275;
    first_greater.p_first_less = 0.97725;
    first_greater.p_two_sided_holm = 0.091;
    inference::pair_test first_less = first_greater;
    first_less.second = 2;
    first_less.signed_root = -2;
    std::swap(first_less.p_first_greater, first_less.p_first_less);
    comparison.pairs = {first_greater, first_less};

    const report_comparisons table = make_report_comparisons(comparison, {"a", "<b>"});
    EXPECT_EQ(table.lr_statistic, 9.5);
    EXPECT_EQ(table.df, 2);
    EXPECT_EQ(table.p, 0.0087);
    ASSERT_EQ(table.pairs.size(), 2u);
    EXPECT_EQ(table.pairs[0].a, "a");
    EXPECT_EQ(table.pairs[0].b, "<b>"); // escaped by the report, not here
    EXPECT_EQ(table.pairs[1].b, "subject 3");
    for (const report_comparison_row &row : table.pairs) {
        EXPECT_EQ(row.p_two_sided, 0.0455);
        EXPECT_EQ(row.p_one_sided, 0.02275);
        EXPECT_EQ(row.p_holm, 0.091);
    }
}

TEST(ReportAdapter, CommandLineReadsBackAsTyped) {
    struct row {
        std::vector<const char *> argv;
        std::string line;
    };
    const std::vector<row> rows = {
        {{"/usr/local/bin/mutfreq", "analyse", "--report", "r.html", "a.csv"},
         "mutfreq analyse --report r.html a.csv"},
        {{"build/mutfreq", "analyse", "my file.csv", "it's.csv", ""},
         "mutfreq analyse 'my file.csv' 'it'\\''s.csv' ''"},
        {{"mutfreq", "analyse", "<script>", "$HOME", "a;b", "--seed=7", "é.csv"},
         "mutfreq analyse '<script>' '$HOME' 'a;b' --seed=7 é.csv"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(quoted_command_line(static_cast<int>(r.argv.size()), r.argv.data()), r.line);
    }
}

} // namespace
} // namespace mutfreq
