// The search for the least wells per run: the design found meets the target in a fresh
// simulation with another seed, and one well fewer per run does not, up to Monte Carlo error.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "plan/search.hpp"

namespace mutfreq::plan {
namespace {

const plan_design TWO_BY_48{{0.5, 1.0}, {48, 48}};

struct figure_with_error {
    double value;
    double standard_error;
};

// The target's figure in a fresh simulation of `wells` per run, with its Monte Carlo standard
// error: binomial for a power; for a median, half the distance between the order statistics at
// ranks N/2 -+ sqrt(N)/2.
figure_with_error fresh_figure(const plan_truth &truth, simulation_settings settings,
                               const search_target &target, std::int32_t wells) {
    settings = candidate_settings(settings, target);
    const simulation_run experiments_run =
        simulate_experiments(with_wells(TWO_BY_48, wells), truth, settings, {});
    const std::vector<simulated_experiment> &experiments = experiments_run.experiments;
    const simulation_summary summary = summarise_experiments(experiments_run, truth, settings);
    if (target.kind == target_kind::power) {
        return {summary.power->value, summary.power->standard_error};
    }
    std::vector<double> widths;
    for (const simulated_experiment &e : experiments) {
        widths.push_back(e.upper - e.lower);
    }
    std::sort(widths.begin(), widths.end());
    const double n = static_cast<double>(widths.size());
    const auto at = [&](double r) {
        return widths[static_cast<std::size_t>(std::clamp(r, 0.0, n - 1))];
    };
    return {summary.width.median,
            (at(std::ceil(n / 2 + std::sqrt(n) / 2)) - at(std::floor(n / 2 - std::sqrt(n) / 2))) /
                2};
}

TEST(Search, FindsTheLeastWellsThatMeetTheTarget) {
    struct search_case {
        plan_truth truth;
        std::optional<double> compare_to;
        search_target target;
    };
    const std::vector<search_case> cases = {
        {{{0.6, 0.6}, 0.02, 1}, std::nullopt, {target_kind::width, 0.03}},
        {{{0.6, 0.6}, 0.005, 1}, 0.03, {target_kind::power, 0.8}},
    };
    for (const search_case &c : cases) {
        simulation_settings settings;
        settings.simulations = 400;
        settings.seed = 11;
        settings.compare_to = c.compare_to;
        settings.threads = 2;
        const search_result found = *search_wells(TWO_BY_48, c.truth, settings, c.target, {});
        ASSERT_GT(found.wells, 1);
        EXPECT_EQ(found.design.wells, std::vector<std::int32_t>(2, found.wells));
        EXPECT_EQ(found.design.ge, TWO_BY_48.ge);
        EXPECT_TRUE(meets_target(found.figure, c.target));
        // The bisection ends with one well fewer simulated and missing the target; the result
        // reports both figures with their Monte Carlo errors.
        const auto fewer =
            std::find_if(found.steps.begin(), found.steps.end(),
                         [&](const search_step &s) { return s.wells == found.wells - 1; });
        ASSERT_NE(fewer, found.steps.end());
        EXPECT_FALSE(fewer->met);
        ASSERT_TRUE(found.below.has_value());
        EXPECT_EQ(found.below->wells, found.wells - 1);
        EXPECT_EQ(found.below->figure, fewer->figure);
        EXPECT_GT(found.figure_se, 0.0);
        EXPECT_GT(found.below->standard_error, 0.0);

        settings.seed = 12;
        const figure_with_error at = fresh_figure(c.truth, settings, c.target, found.wells);
        const figure_with_error below = fresh_figure(c.truth, settings, c.target, found.wells - 1);
        const double sign = c.target.kind == target_kind::width ? 1 : -1;
        EXPECT_LE(sign * (at.value - c.target.value), 3 * at.standard_error)
            << "found " << found.wells << " wells: " << at.value;
        EXPECT_GE(sign * (below.value - c.target.value), -3 * below.standard_error)
            << "one fewer, " << found.wells - 1 << " wells: " << below.value;
    }
}

// Every run scaled by one factor: the entered proportions are kept (rounded, at least 1 well).
TEST(Search, ScalesEveryRunByOneFactor) {
    struct scale_case {
        std::vector<std::int32_t> entered;
        std::int32_t largest;
        std::vector<std::int32_t> expected;
    };
    const std::vector<scale_case> cases = {
        {{96, 96, 48}, 108, {108, 108, 54}}, {{96, 96, 48}, 107, {107, 107, 54}}, // 53.5 rounds up
        {{96, 96, 48}, 1, {1, 1, 1}}, // never below one well
        {{48, 120, 88}, 60, {24, 60, 44}},   {{10}, 7, {7}},
    };
    for (const scale_case &c : cases) {
        const plan_design design{std::vector<double>(c.entered.size(), 1.0), c.entered};
        EXPECT_EQ(with_largest_run(design, c.largest).wells, c.expected) << c.largest;
    }
    // The search keeps 96:96:48; --same-wells makes every run alike.
    const plan_design three{{0.5, 1.0, 2.0}, {96, 96, 48}};
    simulation_settings settings;
    settings.simulations = 200;
    settings.seed = 3;
    settings.threads = 2;
    const plan_truth truth{{0.6, 0.6}, 0.02, 1};
    const search_result scaled =
        *search_wells(three, truth, settings, {target_kind::width, 0.03}, {});
    EXPECT_EQ(scaled.design.wells, with_largest_run(three, scaled.wells).wells);
    const search_result same =
        *search_wells(three, truth, settings, {target_kind::width, 0.03, true}, {});
    EXPECT_EQ(same.design.wells, std::vector<std::int32_t>(3, same.wells));
}

TEST(Search, RefusesTargetsItCannotMeet) {
    simulation_settings settings;
    settings.simulations = 10;
    const plan_truth truth{{0.6, 0.6}, 0.02, 1};
    // The search refuses what check_target refuses, which names the value at fault as
    // plan_problem_text words it for the command line.
    const auto refused_value = [&](const search_target &target) {
        const std::optional<plan_problem> found = check_target(target, settings, truth);
        const outcome<search_result> searched =
            search_wells(TWO_BY_48, truth, settings, target, {});
        EXPECT_EQ(searched.has_value(), !found);
        if (!searched) {
            EXPECT_EQ(searched.refused().message, REQUEST_REFUSED);
        }
        return found ? std::optional(found->value_of) : std::optional<plan_value>();
    };
    EXPECT_EQ(refused_value({target_kind::width, 0}), plan_value::target_width);
    EXPECT_EQ(refused_value({target_kind::power, 0.8}), plan_value::compare_to);
    settings.compare_to = 0.02;
    EXPECT_EQ(refused_value({target_kind::power, 0.8}), plan_value::compare_to);
    settings.compare_to = 0.03;
    EXPECT_EQ(refused_value({target_kind::power, 1.0}), plan_value::power);
    EXPECT_FALSE(check_target({target_kind::power, 0.8}, settings, truth));
}

} // namespace
} // namespace mutfreq::plan
