// The least design that meets a target, the runs' ge as given and every run's wells scaled by one
// common factor (the entered proportions kept; the candidate is the largest run's wells), or with
// same_wells the same number in every run: either the median width of the likelihood interval of
// the mutant fraction at most W, or the power of the calibrated likelihood-ratio comparison with a
// second fraction at least P.
//
// Every candidate is judged on the same simulations (the same seed): a cell's first n wells are the
// same draws whatever n is (simulate.hpp), so the figures of neighbouring candidates differ by the
// wells added, not by fresh noise, and the figure is close to monotone in n. The search brackets
// the answer by halving or doubling from the design's largest run, then bisects the bracket; each
// candidate is simulated once. The figure of the answer, like every simulated figure, carries
// Monte Carlo error: a fresh seed may put a design within a few standard errors of the target on
// either side of it. The result says how much: the figure at the answer and at one step below,
// each with its Monte Carlo standard error (a proportion's sqrt(p (1 - p) / N); a median's from
// the order statistics, McKean & Schrader 1984, Commun. Statist. Simul. Comput. 13:751-773).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plan/design.hpp"
#include "plan/simulate.hpp"
#include "support/outcome.hpp"

namespace mutfreq::plan {

enum class target_kind { width, power };

struct search_target {
    target_kind kind = target_kind::width;
    double value = 0;        // W > 0, or P in (0, 1)
    bool same_wells = false; // every run the same wells instead of the entered proportions
};

struct search_step {
    std::int32_t wells = 0; // of the largest run
    double figure = 0;      // median width, or power
    bool met = false;
    double standard_error = 0; // Monte Carlo SE of the figure
};

struct search_result {
    std::int32_t wells = 0;
    plan_design design;               // the design found
    double figure = 0;                // its median width or power in the search's simulations
    double figure_se = 0;             // its Monte Carlo SE
    std::optional<search_step> below; // the candidate one step below the answer, where there is one
    // The answer's Monte Carlo error in wells: figure_se over the figure's slope in the wells,
    // where the search's candidates give a slope (see answer_wells_se).
    std::optional<double> wells_se;
    std::vector<search_step> steps; // every candidate, in the order simulated
};

// Called on the calling thread: the candidate's number (from 0), its wells per run, and the
// simulations of it finished.
using search_progress =
    std::function<void(std::size_t candidate, std::int32_t wells, std::size_t finished)>;

// The simulation settings of one candidate: settings with only what the target needs (no classic
// analysis; the likelihood interval for a width, the comparison for a power).
simulation_settings candidate_settings(const simulation_settings &settings,
                                       const search_target &target);

// A power target the simulations cannot resolve: with n simulations the estimated power moves in
// steps of 1/n, so a target P with n(1 - P) < 1 is met only when every simulation rejects (and
// one with nP < 1 by a single rejection); the wells found then say little about P. Returns how the
// target is too fine, or nothing when it is within resolution (or is not a power).
struct resolution_limit {
    double power = 0;                        // the target P
    int simulations = 0;                     // n
    double step = 0;                         // 1 / n
    bool every_simulation_rejecting = false; // n(1 - P) < 1; else one rejection meets nP < 1
};
std::optional<resolution_limit> resolution_warning(const search_target &target, int simulations);

// Nothing when the target can be searched for with these settings and truth: a width W > 0, or
// a power P in (0, 1) against a compare_to that differs from the fraction; else the problem.
std::optional<plan_problem> check_target(const search_target &target,
                                         const simulation_settings &settings,
                                         const plan_truth &truth);

// The figure a target is judged on, and whether it meets it.
double target_figure(const simulation_summary &summary, const search_target &target);
double target_figure_se(const simulation_summary &summary, const search_target &target);
bool meets_target(double figure, const search_target &target);

// figure_se / |slope|, the slope of the figure in the wells the chord between the candidates
// nearest to 3/4 and 4/3 of the answer (the farthest pair the halving and doubling search always
// has about it), or between the answer and the one of them that exists: the delta method
// (e.g. Casella & Berger 2002, sec. 5.5.4) for the wells at which the figure crosses the target.
// Nothing when no candidate other than the answer was simulated or the figure did not move.
std::optional<double> answer_wells_se(const search_result &result);

// Refused: a target check_target refuses, or one that MAX_WELLS wells per run do not meet.
outcome<search_result> search_wells(const plan_design &design, const plan_truth &truth,
                                    const simulation_settings &settings,
                                    const search_target &target,
                                    const search_progress &on_progress);

} // namespace mutfreq::plan
