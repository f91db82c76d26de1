// A whole plan: optionally the search for the least wells per run that meets a target, then the
// closed-form figures and the simulated experiments of the design (the one given, or the one
// found), analysed by every method asked for.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "plan/closed_form.hpp"
#include "plan/design.hpp"
#include "plan/search.hpp"
#include "plan/simulate.hpp"

namespace mutfreq::plan {

struct plan_request {
    plan_design design;
    plan_truth truth;
    simulation_settings settings;
    std::optional<search_target> target;
};

struct plan_report {
    plan_request request;
    std::optional<search_result> search;
    plan_design design;       // the design reported on: the one given or the one found
    std::vector<double> rate; // per allele, progenitors first
    closed_form exact;
    simulation_summary simulated;
};

// What the work is doing, for a progress display: `what` names the stage ("search 48 wells",
// "simulation"), with the simulations of it finished out of `total`. Called on the calling
// thread.
using plan_progress =
    std::function<void(const std::string &what, std::size_t finished, std::size_t total)>;

// Nothing when the settings can be simulated; else the problem.
std::optional<plan_problem> check_settings(const simulation_settings &settings);

// Nothing when the request can be planned: its design and truth (design.hpp), its settings, and
// its target (search.hpp), checked in that order; else the first problem.
std::optional<plan_problem> check_request(const plan_request &request);

// Refused: a request check_request refuses (a caller that takes the values from a user checks first
// and words the problem itself), or a target not reached within MAX_WELLS wells per run.
outcome<plan_report> make_plan(const plan_request &request, const plan_progress &on_progress);

} // namespace mutfreq::plan
