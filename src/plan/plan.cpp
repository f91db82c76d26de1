/*
 * Checks a plan request, searches for a well count if a target is set, then computes the
 * closed-form figures and runs the simulations. Checks come first, so a refused request costs no
 * simulation. The search has to finish before the later steps because its design replaces the
 * entered one.
 */
#include "plan/plan.hpp"

#include "inference/likelihood_analysis.hpp"

namespace mutfreq::plan {

std::string check_settings(const simulation_settings &settings) {
    if (settings.simulations < 1 || settings.simulations > MAX_SIMULATIONS) {
        return "--simulations must lie in 1.." + std::to_string(MAX_SIMULATIONS);
    }
    // The negated form also refuses NaN, as do the two checks below.
    if (!(settings.level >= inference::MIN_LEVEL && settings.level <= inference::MAX_LEVEL)) {
        return "--level must lie in [0.5, 0.9999]";
    }
    if (!(settings.alpha > 0 && settings.alpha < 1)) {
        return "--alpha must lie strictly between 0 and 1";
    }
    if (settings.compare_to && !(*settings.compare_to >= 0 && *settings.compare_to < 1)) {
        return "--compare-to must lie in [0, 1)";
    }
    if (settings.classic_replicates < 0) {
        return "the classic bootstrap needs at least 1 replicate";
    }
    return "";
}

plan_report make_plan(const plan_request &request, const plan_progress &on_progress) {
    plan_report report;
    report.request = request;
    report.error = check_plan_input(request.design, request.truth);
    if (report.error.empty()) {
        report.error = check_settings(request.settings);
    }
    if (!report.error.empty()) {
        return report;
    }
    const std::size_t total = static_cast<std::size_t>(request.settings.simulations);
    report.design = request.design;
    if (request.target) {
        search_progress progress;
        // The wrapper stays empty when the caller gave no callback, because calling through an
        // empty on_progress would throw. It puts the well count being tried into the stage name.
        if (on_progress) {
            progress = [&](std::size_t, std::int32_t wells, std::size_t finished) {
                on_progress("search " + std::to_string(wells) + " wells", finished, total);
            };
        }
        report.search = search_wells(request.design, request.truth, request.settings,
                                     *request.target, progress);
        if (!report.search->error.empty()) {
            report.error = report.search->error;
            return report;
        }
        // From here on the found design is the one reported, so the exact and the simulated
        // figures describe the same wells.
        report.design = report.search->design;
    }
    report.rate = allele_rates(request.truth);
    report.exact = compute_closed_form(report.design, request.truth);
    progress_callback progress;
    if (on_progress) {
        progress = [&](std::size_t finished) { on_progress("simulation", finished, total); };
    }
    report.simulated =
        simulate_and_summarise(report.design, request.truth, request.settings, progress);
    return report;
}

} // namespace mutfreq::plan
