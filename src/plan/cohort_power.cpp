/*
 * Turns a cohort plan into power figures. simulate_cohort_power runs simulate_cohort_fit once per
 * cohort index; that draws the cohort, has make_fit_input turn it into profiles and a design, fits
 * them and notes whether the slope's test rejected. A cohort's work takes only the request and its
 * index, so cohorts may run in any order. The settings should pass check_cohort_settings first, as
 * the simulation does not call it.
 */
#include "plan/cohort_power.hpp"

#include <cmath>
#include <exception>
#include <random>

#include "inference/likelihood_analysis.hpp"

namespace mutfreq::plan {
namespace {

// The last word of a cohort fit's seed sequence, apart from the cohort's own streams.
constexpr std::uint32_t FIT_STREAM = 11;

// Progenitors are skipped because their copies say nothing about mutants; one positive count of a
// mutant allele in one run settles the answer.
bool any_mutant_seen(const data_set &data) {
    for (std::size_t a = 0; a < data.allele_size.size(); ++a) {
        if (is_progenitor(data, data.allele_size[a])) {
            continue;
        }
        for (const std::int32_t seen : data.seen_count[a]) {
            if (seen > 0) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Column 0 is the intercept, 1 the covariate, and level l >= 1 of the factor takes column 1 + l. A
// three-level factor thus has columns 2 and 3, both listed in one term, and a reference-level
// subject has zeros in them.
cohort_fit_input make_fit_input(const simulated_cohort &cohort, const cohort_truth &truth,
                                bool random_intercept) {
    cohort_fit_input in;
    inference::cohort_design &design = in.design;
    design.random_intercept = random_intercept;
    design.column_names = {INTERCEPT_COLUMN, truth.covariate.name};
    design.terms.push_back({truth.covariate.name, {1}});
    if (truth.factor) {
        inference::cohort_term term{truth.factor->name, {}};
        for (std::size_t l = 1; l < truth.factor->levels.size(); ++l) {
            term.columns.push_back(design.column_names.size());
            design.column_names.push_back(truth.factor->name + truth.factor->levels[l]);
        }
        design.terms.push_back(term);
    }
    const inference::cohort_figure_settings figure;
    // cohort.groups marks a group not numbered yet, since real numbers stay below it. A group gets
    // its number at its first kept subject: if group 1 of 0, 1, 2 loses all its subjects, group 2
    // becomes 1 and no empty group reaches the fit.
    std::vector<std::size_t> renumbered(cohort.groups, cohort.groups);
    for (std::size_t i = 0; i < cohort.subjects.size(); ++i) {
        const cohort_subject &s = cohort.subjects[i];
        std::string error;
        std::optional<inference::subject_profile> profile =
            inference::subject_profile::make(s.data, figure, error);
        if (!profile) {
            in.dropped.push_back(i);
            continue;
        }
        // From here the subject is kept: profiles, kept, rows and group each grow by one, so an
        // index means the same subject in all four.
        in.profiles.push_back(std::move(*profile));
        in.kept.push_back(i);
        std::vector<double> row(design.column_names.size(), 0.0);
        row[0] = 1;
        row[1] = s.covariate;
        if (truth.factor && s.level > 0) {
            row[1 + s.level] = 1;
        }
        design.rows.push_back(std::move(row));
        if (renumbered[s.group] == cohort.groups) {
            renumbered[s.group] = design.groups++;
        }
        design.group.push_back(renumbered[s.group]);
    }
    return in;
}

std::optional<plan_problem> check_cohort_settings(const cohort_power_settings &settings) {
    if (settings.simulations < 1 || settings.simulations > MAX_COHORT_SIMULATIONS) {
        return plan_problem{plan_value::simulations,
                            plan_fault::out_of_range,
                            0,
                            static_cast<double>(settings.simulations),
                            1,
                            MAX_COHORT_SIMULATIONS};
    }
    // Written as a negated range so that NaN, which fails every comparison, is refused as well;
    // the alpha check does the same, with both ends excluded.
    if (!(settings.level >= inference::MIN_LEVEL && settings.level <= inference::MAX_LEVEL)) {
        return plan_problem{plan_value::level, plan_fault::out_of_range, 0,
                            settings.level,    inference::MIN_LEVEL,     inference::MAX_LEVEL};
    }
    if (!(settings.alpha > 0 && settings.alpha < 1)) {
        return plan_problem{plan_value::alpha, plan_fault::out_of_range, 0, settings.alpha, 0, 1};
    }
    return std::nullopt;
}

std::uint32_t cohort_fit_seed(std::int32_t seed, std::uint32_t cohort) {
    std::seed_seq words{static_cast<std::uint32_t>(seed), cohort, FIT_STREAM};
    std::uint32_t out = 0;
    words.generate(&out, &out + 1);
    return out;
}

// The subject counts are filled in before the first early return, so a cohort that cannot be
// fitted still adds to them, while fitted, rejected and covered keep their false defaults.
cohort_power_outcome simulate_cohort_fit(const cohort_power_request &request,
                                         std::uint32_t cohort) {
    const cohort_power_settings &settings = request.settings;
    const simulated_cohort drawn =
        simulate_cohort(request.truth, request.layout, settings.seed, cohort);
    cohort_power_outcome o;
    o.subjects = drawn.subjects.size();
    for (const cohort_subject &s : drawn.subjects) {
        o.no_mutant_seen += any_mutant_seen(s.data) ? 0 : 1;
    }
    const cohort_fit_input in = make_fit_input(drawn, request.truth, true);
    o.dropped = in.dropped.size();
    // With the covariate alone there are 2 columns and at least 4 usable subjects are needed; a
    // three-level factor raises this to 6.
    if (in.profiles.size() < in.design.column_names.size() + 2) {
        return o;
    }
    inference::cohort_options options;
    options.level = settings.level;
    options.seed = cohort_fit_seed(settings.seed, cohort);
    options.threads = 1;
    inference::cohort_fit fit;
    try {
        fit = inference::fit_cohort(in.profiles, in.design, options);
    } catch (const std::exception &) {
        // A fit that fails is a cohort the analysis could not use: counted apart, not rejecting.
        return o;
    }
    // make_fit_input gives the covariate's column and its term the same name, so one name finds
    // both the coefficient and its test.
    const std::string &slope_name = request.truth.covariate.name;
    const inference::cohort_coefficient *slope = nullptr;
    for (const inference::cohort_coefficient &c : fit.coefficients) {
        slope = c.name == slope_name ? &c : slope;
    }
    const inference::cohort_test *test = nullptr;
    for (const inference::cohort_test &t : fit.tests) {
        test = t.term == slope_name ? &t : test;
    }
    if (slope == nullptr || test == nullptr || !std::isfinite(slope->estimate)) {
        return o;
    }
    o.fitted = true;
    o.slope = slope->estimate;
    o.sigma = fit.sigma;
    o.rejected = test->p <= settings.alpha;
    o.covered = slope->likelihood_interval.contains(request.truth.slope);
    return o;
}

cohort_power_summary simulate_cohort_power(const cohort_power_request &request,
                                           const progress_callback &on_progress) {
    // A negative count becomes zero here, as converting it straight to std::size_t would ask for a
    // huge vector.
    const std::size_t total = request.settings.simulations > 0
                                  ? static_cast<std::size_t>(request.settings.simulations)
                                  : 0;
    std::vector<cohort_power_outcome> outcomes(total);
    run_indexed(
        total, request.settings.threads,
        [&](std::size_t c, std::size_t) {
            // Each call writes its own preallocated slot, so the threads need no lock, and the
            // tally below reads the slots in index order.
            outcomes[c] = simulate_cohort_fit(request, static_cast<std::uint32_t>(c));
            return true;
        },
        on_progress);
    cohort_power_summary s;
    s.simulations = static_cast<int>(total);
    std::size_t rejected = 0, covered = 0, subjects = 0, none = 0;
    std::vector<double> slopes, sigmas;
    for (const cohort_power_outcome &o : outcomes) {
        rejected += o.rejected ? 1 : 0;
        covered += o.covered ? 1 : 0;
        subjects += o.subjects;
        none += o.no_mutant_seen;
        s.dropped += o.dropped;
        if (o.fitted) {
            slopes.push_back(o.slope);
            sigmas.push_back(o.sigma);
        } else {
            ++s.failures;
        }
    }
    // The divisor is every cohort, failed fits included: 400 rejections in 500 cohorts of which 10
    // failed give 400/500 = 0.8, not 400/490. The slope and sigma quantiles come from the fitted
    // cohorts alone.
    s.power = make_proportion(rejected, total);
    s.slope_coverage = make_proportion(covered, total);
    s.slope = make_quantiles(std::move(slopes));
    s.sigma = make_quantiles(std::move(sigmas));
    s.no_mutant_seen = make_proportion(none, subjects);
    return s;
}

} // namespace mutfreq::plan
