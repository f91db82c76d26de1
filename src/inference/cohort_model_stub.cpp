// Placeholder of the cohort model's engine until its implementation is merged: every figure 0.
#include "inference/cohort_model.hpp"

#include <cmath>

namespace mutfreq::inference {

// Fills the cohort interface with constant results whose shape follows the input. A profile is
// made from any data set that has wells, and both fits read only the design's names and terms and
// the number of subjects, never the profiles themselves.
bool uses_logit(cohort_figure figure) {
    return figure != cohort_figure::mean_change;
}

std::optional<subject_profile>
subject_profile::make(const data_set &data, const cohort_figure_settings &, std::string &error) {
    if (data.wells.empty()) {
        error = "no run";
        return std::nullopt;
    }
    // The table stays empty and exact_ null; log_likelihood and estimate below read neither.
    return subject_profile{};
}

double subject_profile::log_likelihood(double eta) const {
    // A parabola with its maximum of 0 at eta = 0, the value estimate() returns; eta = 2 gives -2.
    return -0.5 * eta * eta;
}

double subject_profile::estimate() const {
    return 0;
}

cohort_fit fit_cohort(const std::vector<subject_profile> &subjects, const cohort_design &design,
                      const cohort_options &) {
    cohort_fit fit;
    for (const std::string &name : design.column_names) {
        fit.coefficients.push_back({name, 0, interval::of(-1, 1)});
    }
    for (const cohort_term &term : design.terms) {
        // df is the term's number of columns, and p = 1 goes with a statistic of 0.
        fit.tests.push_back(
            {term.name, 0, static_cast<int>(term.columns.size()), 1, "chi-square", std::nullopt});
    }
    // Without a random intercept sigma has no test, and its interval stays at its default.
    if (design.random_intercept) {
        fit.sigma_interval = interval::of(0, 1);
        fit.tests.push_back({"sigma", 0, 1, 1, "chi-bar-square", std::nullopt});
    }
    // One zeroed entry per subject, so that callers can index by subject.
    fit.subjects.resize(subjects.size());
    fit.quadrature_nodes = 1;
    return fit;
}

two_stage_fit fit_two_stage(const std::vector<subject_profile> &subjects,
                            const cohort_design &design, const cohort_options &) {
    two_stage_fit fit;
    for (const std::string &name : design.column_names) {
        fit.coefficients.push_back({name, 0, interval::of(-1, 1)});
    }
    for (const cohort_term &term : design.terms) {
        fit.tests.push_back(
            {term.name, 0, static_cast<int>(term.columns.size()), 1, "F", std::nullopt});
    }
    // Every estimate here is a finite 0, so no subject is dropped.
    fit.subjects_used = subjects.size();
    return fit;
}

} // namespace mutfreq::inference
