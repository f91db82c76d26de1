/*
 * Finds the smallest number of wells that meets a width or power target by simulating trial
 * designs. search_wells brackets the answer between a candidate that misses and one that meets,
 * then halves the bracket until the two are neighbours. Each candidate goes through
 * simulate_and_summarise with settings cut down to the target, and is recorded in the result's
 * steps. Those steps then give the slope from which answer_wells_se expresses the figure's Monte
 * Carlo error in wells.
 */
#include "plan/search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace mutfreq::plan {

simulation_settings candidate_settings(const simulation_settings &settings,
                                       const search_target &target) {
    simulation_settings s = settings;
    s.classic_replicates = 0;
    // A power target needs only the comparison statistic, so the interval is switched off. For a
    // width target compare_to is cleared instead, which also spares each candidate the simulation
    // of the null pairs.
    s.likelihood = target.kind == target_kind::width;
    if (target.kind == target_kind::width) {
        s.compare_to.reset();
    }
    return s;
}

std::optional<resolution_limit> resolution_warning(const search_target &target, int simulations) {
    if (target.kind != target_kind::power || simulations < 1) {
        return std::nullopt;
    }
    const double n = simulations;
    const double p = target.value;
    // With 1000 simulations and a target of 0.9995, n(1 - p) is 0.5, so a limit is returned with
    // step 0.001 and every_simulation_rejecting set. A target of 0.9 gives 100 and 900 and passes.
    if (n * (1 - p) >= 1 && n * p >= 1) {
        return std::nullopt;
    }
    return resolution_limit{p, simulations, 1 / n, n * (1 - p) < 1};
}

std::optional<plan_problem> check_target(const search_target &target,
                                         const simulation_settings &settings,
                                         const plan_truth &truth) {
    // An infinite width is refused along with NaN, zero and negative ones, since any finite median
    // would meet it.
    if (target.kind == target_kind::width && !(std::isfinite(target.value) && target.value > 0)) {
        return plan_problem{plan_value::target_width, plan_fault::not_positive, 0, target.value};
    }
    if (target.kind == target_kind::power) {
        if (!(target.value > 0 && target.value < 1)) {
            return plan_problem{plan_value::power, plan_fault::out_of_range, 0, target.value, 0, 1};
        }
        if (!settings.compare_to) {
            return plan_problem{plan_value::compare_to, plan_fault::missing};
        }
        if (*settings.compare_to == truth.fraction) {
            return plan_problem{plan_value::compare_to, plan_fault::same_as_fraction, 0,
                                *settings.compare_to};
        }
    }
    return std::nullopt;
}

double target_figure(const simulation_summary &summary, const search_target &target) {
    if (target.kind == target_kind::width) {
        return summary.width.median;
    }
    return summary.power ? summary.power->value : 0;
}

double target_figure_se(const simulation_summary &summary, const search_target &target) {
    if (target.kind == target_kind::width) {
        return summary.width.median_se;
    }
    return summary.power ? summary.power->standard_error : 0;
}

bool meets_target(double figure, const search_target &target) {
    // Equality meets the target in both directions: a width must come down to the value, a power
    // must rise to it.
    return target.kind == target_kind::width ? figure <= target.value : figure >= target.value;
}

std::optional<double> answer_wells_se(const search_result &result) {
    const double answer = result.wells;
    const search_step *low = nullptr;  // the candidate at or below 3/4 of the answer nearest it
    const search_step *high = nullptr; // at or above 4/3 of it
    const search_step *at = nullptr;
    // Candidates strictly between 3/4 and 4/3 of the answer, other than the answer itself, match
    // no branch. Over so short a chord the difference in figures would be small beside its noise.
    for (const search_step &step : result.steps) {
        if (step.wells == result.wells) {
            at = &step;
        } else if (step.wells <= 0.75 * answer && (!low || step.wells > low->wells)) {
            low = &step;
        } else if (step.wells >= answer * 4 / 3 && (!high || step.wells < high->wells)) {
            high = &step;
        }
    }
    // The answer stands in for a missing side. For an answer of 40 with candidates 48, 24, 36, 42,
    // 39 and 40, low is 24 and nothing reaches 53.3, so the chord runs from 24 to 40. If power
    // rises from 0.70 to 0.90 over it, the slope is 0.0125 per well, and a figure_se of 0.01
    // becomes 0.8 wells.
    const search_step *a = low ? low : at;
    const search_step *b = high ? high : at;
    if (!a || !b || a == b) {
        return std::nullopt;
    }
    const double slope = (b->figure - a->figure) / (b->wells - a->wells);
    // A flat chord would divide by zero, and a NaN slope fails this test too. The sign is dropped
    // below because a width falls with more wells while a power rises.
    if (!(std::fabs(slope) > 0)) {
        return std::nullopt;
    }
    return result.figure_se / std::fabs(slope);
}

outcome<search_result> search_wells(const plan_design &design, const plan_truth &truth,
                                    const simulation_settings &settings,
                                    const search_target &target,
                                    const search_progress &on_progress) {
    if (check_target(target, settings, truth)) {
        return refusal(REQUEST_REFUSED);
    }
    search_result result;
    const simulation_settings each = candidate_settings(settings, target);
    std::map<std::int32_t, bool> met_at;
    std::map<std::int32_t, double> figure_at;
    std::map<std::int32_t, double> se_at;
    auto judge = [&](std::int32_t wells) {
        if (const auto known = met_at.find(wells); known != met_at.end()) {
            return known->second;
        }
        // Taken before the step is appended, so candidates are numbered from 0 in the order
        // simulated.
        const std::size_t candidate = result.steps.size();
        progress_callback progress;
        if (on_progress) {
            progress = [&](std::size_t finished) { on_progress(candidate, wells, finished); };
        }
        const plan_design trial =
            target.same_wells ? with_wells(design, wells) : with_largest_run(design, wells);
        const simulation_summary summary = simulate_and_summarise(trial, truth, each, progress);
        const double figure = target_figure(summary, target);
        const bool met = meets_target(figure, target);
        result.steps.push_back({wells, figure, met, target_figure_se(summary, target)});
        met_at[wells] = met;
        figure_at[wells] = figure;
        se_at[wells] = result.steps.back().standard_error;
        return met;
    };

    // lo: the largest candidate known to miss (0: none), hi: the smallest known to meet.
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    // The design must have at least one run, because the maximum is dereferenced. The clamp keeps
    // the first candidate within 1 and MAX_WELLS.
    const std::int32_t start =
        std::clamp(*std::max_element(design.wells.begin(), design.wells.end()), 1, MAX_WELLS);
    if (judge(start)) {
        hi = start;
        // If even one well meets the target, the loop ends with lo still 0, so the bisection does
        // nothing and the result has no step below.
        while (hi > 1) {
            const std::int32_t down = hi / 2;
            if (!judge(down)) {
                lo = down;
                break;
            }
            hi = down;
        }
    } else {
        lo = start;
        while (hi == 0) {
            if (lo == MAX_WELLS) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "the target is not met with %d wells per run (%s %.6g)", MAX_WELLS,
                              target.kind == target_kind::width ? "median width" : "power",
                              figure_at[MAX_WELLS]);
                return refusal(text);
            }
            // The cap makes MAX_WELLS itself the last candidate tried before the search is
            // refused.
            const std::int32_t up = std::min(2 * lo, MAX_WELLS);
            if (judge(up)) {
                hi = up;
            } else {
                lo = up;
            }
        }
    }
    // Throughout, hi meets the target and lo misses it or is 0. From lo 24 and hi 48, a miss at
    // 36, a hit at 42, a miss at 39 and a hit at 40 leave 39 and 40, and 40 is the answer.
    while (hi - lo > 1) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (judge(mid)) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    result.wells = hi;
    result.design = target.same_wells ? with_wells(design, hi) : with_largest_run(design, hi);
    result.figure = figure_at[hi];
    result.figure_se = se_at[hi];
    if (lo > 0) {
        result.below = search_step{lo, figure_at[lo], false, se_at[lo]};
    }
    result.wells_se = answer_wells_se(result);
    return result;
}

} // namespace mutfreq::plan
