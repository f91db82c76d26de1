// The power of the cohort model's likelihood-ratio test of a slope, by simulation: cohorts drawn
// from the model (plan/cohort_simulation.hpp) are fitted by the cohort model
// (inference/cohort_model.hpp) with a random intercept, the covariate's term is tested at alpha,
// and the share of cohorts in which the test rejects is the power, with its binomial Monte Carlo
// standard error sqrt(p (1 - p) / N). Beside it: the coverage of the slope's profile-likelihood
// interval at the level, the spread of the slope's and sigma's estimates, and the share of
// subjects that showed no mutant in any well.
//
// Cohort c of a plan is simulate_cohort(truth, layout, seed, c); its fit's bootstrap seed (where
// the engine calibrates a test) is drawn from (seed, c) through std::seed_seq, so the figures are
// the same for any number of threads. A cohort whose fit fails (fewer usable subjects than
// coefficients + 2, a fit that does not converge) counts as not rejecting and not covering, and
// is counted apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inference/cohort_model.hpp"
#include "plan/cohort_simulation.hpp"
#include "plan/simulate.hpp"
#include "support/work_pool.hpp"

namespace mutfreq::plan {

// 500 cohorts give the power an SE of at most 0.022 (at 0.5) and 0.018 at 0.8, in a few minutes
// for cohorts of 100 subjects on a few threads.
inline constexpr int DEFAULT_COHORT_SIMULATIONS = 500;
// A cohort is a fit of every subject: a million fits is a typing error.
inline constexpr int MAX_COHORT_SIMULATIONS = 1000000;
// Subjects of one cohort: ten thousand is past any study of small-pool PCR.
inline constexpr std::size_t MAX_COHORT_SUBJECTS = 10000;

// The fixed-effects column names of a cohort's design, as R names them.
inline constexpr const char *INTERCEPT_COLUMN = "(Intercept)";

// What the cohort model is given of a simulated cohort: the profiles of the subjects whose figure
// is estimable, the design of the same subjects (their groups numbered afresh from 0), and the
// subjects left out.
struct cohort_fit_input {
    std::vector<inference::subject_profile> profiles;
    inference::cohort_design design;
    std::vector<std::size_t> kept;    // index into the cohort of each subject fitted
    std::vector<std::size_t> dropped; // subjects whose profile could not be made
};

// The design has the columns (Intercept), the covariate, and the factor's treatment contrasts
// (name and level, "tissueskin", the first level the reference), with the terms the covariate
// and the factor; the groups are the cohort's.
cohort_fit_input make_fit_input(const simulated_cohort &cohort, const cohort_truth &truth,
                                bool random_intercept);

struct cohort_power_settings {
    int simulations = DEFAULT_COHORT_SIMULATIONS;
    std::int32_t seed = 0;
    double level = DEFAULT_LEVEL;
    double alpha = DEFAULT_ALPHA;
    int threads = 1;
};

struct cohort_power_request {
    cohort_truth truth;
    cohort_layout layout;
    cohort_power_settings settings;
};

// What one simulated cohort gave.
struct cohort_power_outcome {
    bool fitted = false;
    bool rejected = false;
    bool covered = false;
    double slope = 0;
    double sigma = 0;
    std::size_t subjects = 0;       // in the cohort
    std::size_t no_mutant_seen = 0; // of them, subjects with no mutant seen in any well
    std::size_t dropped = 0;        // left out of the fit
};

struct cohort_power_summary {
    int simulations = 0;
    proportion power;
    proportion slope_coverage;
    quantiles slope; // of the fitted cohorts
    quantiles sigma;
    proportion no_mutant_seen; // of all subjects of all cohorts
    std::size_t dropped = 0;   // subjects left out, over all cohorts
    std::size_t failures = 0;  // cohorts whose fit failed
};

// A cohort plan as the writers show it: what was asked and what the cohorts gave.
struct cohort_plan_report {
    cohort_power_request request;
    cohort_power_summary simulated;
};

// Nothing when the settings can be simulated; else the problem (simulations, level or alpha out
// of range), as check_settings (plan.hpp) gives it.
std::optional<plan_problem> check_cohort_settings(const cohort_power_settings &settings);

// The bootstrap seed of cohort c's fit.
std::uint32_t cohort_fit_seed(std::int32_t seed, std::uint32_t cohort);

cohort_power_outcome simulate_cohort_fit(const cohort_power_request &request, std::uint32_t cohort);

// Every cohort on settings.threads threads of the pool, on_progress (may be empty) called with
// the cohorts finished; the same summary for any number of threads.
cohort_power_summary simulate_cohort_power(const cohort_power_request &request,
                                           const progress_callback &on_progress);

} // namespace mutfreq::plan
