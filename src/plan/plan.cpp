/*
 * Turns a plan request into a report: it checks the request, settles the design, then computes
 * closed-form and simulated figures for that design. The checks run before any work starts and
 * stop at the first problem. Where a target is given, the search comes before the figures, because
 * they must describe the design found and not the one entered. A refusal by the checks or by the
 * search ends the work without a report.
 */
#include "plan/plan.hpp"

#include "inference/likelihood_analysis.hpp"

namespace mutfreq::plan {

std::optional<plan_problem> check_settings(const simulation_settings &settings) {
    if (settings.simulations < 1 || settings.simulations > MAX_SIMULATIONS) {
        return plan_problem{plan_value::simulations,
                            plan_fault::out_of_range,
                            0,
                            static_cast<double>(settings.simulations),
                            1,
                            MAX_SIMULATIONS};
    }
    // The range test is negated so that a NaN level, for which every comparison is false, is
    // refused as well. The tests of alpha and compare_to have the same form.
    if (!(settings.level >= inference::MIN_LEVEL && settings.level <= inference::MAX_LEVEL)) {
        return plan_problem{plan_value::level, plan_fault::out_of_range, 0,
                            settings.level,    inference::MIN_LEVEL,     inference::MAX_LEVEL};
    }
    if (!(settings.alpha > 0 && settings.alpha < 1)) {
        return plan_problem{plan_value::alpha, plan_fault::out_of_range, 0, settings.alpha, 0, 1};
    }
    if (settings.compare_to && !(*settings.compare_to >= 0 && *settings.compare_to < 1)) {
        return plan_problem{
            plan_value::compare_to, plan_fault::out_of_range, 0, *settings.compare_to, 0, 1};
    }
    if (settings.classic_replicates < 0) {
        return plan_problem{plan_value::classic_replicates,
                            plan_fault::out_of_range,
                            0,
                            static_cast<double>(settings.classic_replicates),
                            1,
                            0};
    }
    return std::nullopt;
}

std::optional<plan_problem> check_request(const plan_request &request) {
    if (std::optional<plan_problem> found = check_plan_input(request.design, request.truth)) {
        return found;
    }
    if (std::optional<plan_problem> found = check_settings(request.settings)) {
        return found;
    }
    // The target comes last because check_target compares compare_to with the fraction, and
    // check_settings has by then found compare_to to be in [0, 1).
    if (request.target) {
        return check_target(*request.target, request.settings, request.truth);
    }
    return std::nullopt;
}

outcome<plan_report> make_plan(const plan_request &request, const plan_progress &on_progress) {
    if (check_request(request)) {
        return refusal(REQUEST_REFUSED);
    }
    plan_report report;
    report.request = request;
    const std::size_t total = static_cast<std::size_t>(request.settings.simulations);
    report.design = request.design;
    if (request.target) {
        search_progress progress;
        if (on_progress) {
            progress = [&](std::size_t, std::int32_t wells, std::size_t finished) {
                on_progress("search " + std::to_string(wells) + " wells", finished, total);
            };
        }
        outcome<search_result> found = search_wells(request.design, request.truth, request.settings,
                                                    *request.target, progress);
        if (!found) {
            return std::move(found).refused();
        }
        report.search = std::move(found).value();
        report.design = report.search->design;
    }
    report.rate = allele_rates(request.truth);
    report.exact = compute_closed_form(report.design, request.truth);
    progress_callback progress;
    if (on_progress) {
        progress = [&](std::size_t finished) { on_progress("simulation", finished, total); };
    }
    // The design found is simulated again with the full settings, since the search's candidates
    // ran without the classic analysis and whatever else the target did not need. The seed is
    // unchanged, so the counts are the same draws the search judged.
    report.simulated =
        simulate_and_summarise(report.design, request.truth, request.settings, progress);
    return report;
}

} // namespace mutfreq::plan
