// The model's input made of a simulated cohort (subjects left out, groups renumbered), and the
// parametric-bootstrap calibration of its tests: the same p for any number of threads, a p at
// the bootstrap's floor where the effect is far beyond chance, and a calibrated p near the
// chi-square one where the chi-square reference holds (many subjects, no random intercept's
// boundary).
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plan/cohort_calibration.hpp"
#include "plan/cohort_power.hpp"
#include "plan/cohort_simulation.hpp"

namespace mutfreq::plan {
namespace {

cohort_truth truth_with(double tissue, double sigma) {
    cohort_truth t;
    t.intercept = -5;
    t.slope = 0.02;
    t.sigma = sigma;
    t.covariate = {"age", covariate_distribution::uniform, 20, 80};
    t.factor = factor_covariate{"tissue", {"blood", "skin"}, {0, tissue}};
    t.progenitor_rate = {0.6, 0.6};
    return t;
}

const plan_design TWO_BY_96{{0.5, 1.0}, {96, 96}};

TEST(CohortFitInputTest, LeavesOutSubjectsWithoutAFigureAndRenumbersGroups) {
    const cohort_truth truth = truth_with(0.5, 0.5);
    const cohort_layout layout{8, 2, {TWO_BY_96}};
    simulated_cohort cohort = simulate_cohort(truth, layout, 1, 0);
    // No allele seen in subject 0 nor in the whole of group 1 (subjects 2 and 3).
    for (const std::size_t i : {0u, 2u, 3u}) {
        for (std::vector<std::int32_t> &row : cohort.subjects[i].data.seen_count) {
            std::fill(row.begin(), row.end(), 0);
        }
    }
    const cohort_fit_input in = make_fit_input(cohort, truth, true);
    EXPECT_EQ(in.dropped, (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(in.kept, (std::vector<std::size_t>{1, 4, 5, 6, 7}));
    ASSERT_EQ(in.profiles.size(), 5u);
    EXPECT_EQ(in.design.column_names,
              (std::vector<std::string>{"(Intercept)", "age", "tissueskin"}));
    ASSERT_EQ(in.design.terms.size(), 2u);
    EXPECT_EQ(in.design.terms[1].name, "tissue");
    EXPECT_EQ(in.design.terms[1].columns, (std::vector<std::size_t>{2}));
    EXPECT_EQ(in.design.groups, 3u);
    EXPECT_EQ(in.design.group, (std::vector<std::size_t>{0, 1, 1, 2, 2}));
    for (std::size_t r = 0; r < in.kept.size(); ++r) {
        const cohort_subject &s = cohort.subjects[in.kept[r]];
        EXPECT_EQ(in.design.rows[r],
                  (std::vector<double>{1, s.covariate, s.level == 1 ? 1.0 : 0.0}));
    }
}

struct calibration_case {
    simulated_cohort cohort;
    cohort_fit_input in;
    inference::cohort_fit fit;
    std::vector<data_set> subjects;
};

calibration_case fitted(const cohort_truth &truth, std::size_t subjects, bool random_intercept) {
    calibration_case c;
    c.cohort = simulate_cohort(truth, cohort_layout{subjects, 1, {TWO_BY_96}}, 7, 0);
    c.in = make_fit_input(c.cohort, truth, random_intercept);
    c.fit = inference::fit_cohort(c.in.profiles, c.in.design, {});
    for (const std::size_t k : c.in.kept) {
        c.subjects.push_back(c.cohort.subjects[k].data);
    }
    return c;
}

TEST(CohortCalibrationTest, SameForAnyThreadsAndAtTheFloorForAStrongEffect) {
    const calibration_case c = fitted(truth_with(3, 0.3), 30, true);
    cohort_calibration_settings settings;
    settings.draws = 19;
    settings.seed = 5;
    settings.threads = 1;
    const std::optional<calibrated_test> one =
        calibrate_cohort_test(c.subjects, c.in.profiles, c.in.design, c.fit, "tissue", settings);
    settings.threads = 3;
    const std::optional<calibrated_test> three =
        calibrate_cohort_test(c.subjects, c.in.profiles, c.in.design, c.fit, "tissue", settings);
    ASSERT_TRUE(one && three);
    EXPECT_EQ(one->p, three->p);
    EXPECT_EQ(one->draws + one->failed, 19);
    // An effect of 3 on the logit in 30 subjects: no null draw comes near its statistic.
    EXPECT_EQ(one->failed, 0);
    EXPECT_DOUBLE_EQ(one->p, 1.0 / 20);
    EXPECT_DOUBLE_EQ(one->p_mc_error, std::sqrt(0.05 * 0.95 / 19));
    EXPECT_FALSE(
        calibrate_cohort_test(c.subjects, c.in.profiles, c.in.design, c.fit, "dose", settings));
}

// 60 subjects without a random intercept and no slope: the chi-square reference of the slope's
// test holds, so the bootstrap's p (99 draws) lies within 4 Monte Carlo SEs of the chi-square p;
// a bootstrap drawing from the wrong fit puts it near 0 or 1.
TEST(CohortCalibrationTest, AgreesWithChiSquareWhereItHolds) {
    cohort_truth truth = truth_with(0, 0);
    truth.slope = 0;
    const calibration_case c = fitted(truth, 60, false);
    const inference::cohort_test *chi_square = nullptr;
    for (const inference::cohort_test &t : c.fit.tests) {
        chi_square = t.term == "age" ? &t : chi_square;
    }
    ASSERT_NE(chi_square, nullptr);
    cohort_calibration_settings settings;
    settings.draws = 99;
    settings.seed = 9;
    settings.threads = 3;
    const std::optional<calibrated_test> boot =
        calibrate_cohort_test(c.subjects, c.in.profiles, c.in.design, c.fit, "age", settings);
    ASSERT_TRUE(boot);
    EXPECT_EQ(boot->lr_statistic, chi_square->lr_statistic);
    EXPECT_GT(chi_square->p, 0.02) << "the case must not sit at the bootstrap's floor";
    EXPECT_NEAR(boot->p, chi_square->p, 4 * boot->p_mc_error + 1.0 / 100)
        << "chi-square p " << chi_square->p;
}

} // namespace
} // namespace mutfreq::plan
