//
// The cohort model of a figure theta (a mutant, expansion or contraction fraction, or a lineage's
// mean change) over subjects i with covariates x_i and groups g(i):
//     link(theta_i) = x_i' beta + sigma z_g(i),   z_g ~ N(0, 1),  sigma >= 0,
// fitted by maximising sum_g log Int prod_{i in g} exp(l_i(theta_i(z))) phi(z) dz, l_i the subject's
// profile log-likelihood of theta (nuisance rates profiled out), by adaptive Gauss-Hermite
// quadrature (Pinheiro & Bates 1995).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inference/spectrum.hpp"
#include "state/data_set.hpp"
#include "support/default_level.hpp"
#include "support/interval.hpp"

namespace mutfreq::inference {

enum class cohort_figure { fraction, expansion, contraction, mean_change };

// The link: logit for the three fractions, identity for the mean change.
bool uses_logit(cohort_figure figure);

struct cohort_figure_settings {
    cohort_figure figure = cohort_figure::fraction;
    spectrum_settings spectrum;  // repeat unit, stutter window (expansion/contraction/mean change)
    bool larger_lineage = false; // mean change: which lineage of a heterozygous subject
};

// One subject's profile log-likelihood of its figure on the link scale eta, relative to its
// maximum (so <= 0, 0 at the subject's own estimate); -infinity outside the figure's range.
class subject_profile {
public:
    // Nothing, and `error` says why, where the subject's figure is not estimable at all (its
    // profile is flat: the figure cannot vary, no allele seen ...): such a subject is left out.
    static std::optional<subject_profile> make(const data_set &data,
                                               const cohort_figure_settings &settings,
                                               std::string &error);
    double log_likelihood(double eta) const;
    // The subject's own estimate on the link scale; -inf/+inf where it lies at an edge (no mutant
    // seen gives -inf for the fraction: the profile rises to a plateau as eta -> -inf).
    double estimate() const;
    // ... implementation state (a tabulated, interpolated profile or direct evaluation) ...
};

// The fixed-effects design: one row per subject (the subjects' order), named columns (the
// intercept "(Intercept)", numeric columns by name, factor levels as `tissueskin`, interactions
// `age:tissueskin`, as R names them), and the terms of the formula, each a set of columns, for the
// likelihood-ratio tests.
struct cohort_term {
    std::string name;                  // "age", "tissue", "age:tissue"
    std::vector<std::size_t> columns;  // into cohort_design::column_names
};

struct cohort_design {
    std::vector<std::string> column_names;
    std::vector<std::vector<double>> rows; // rows[i][j]: subject i, column j
    std::vector<cohort_term> terms;        // the intercept is not a term
    std::vector<std::size_t> group;        // group of each subject, 0 .. groups-1
    std::size_t groups = 0;
    bool random_intercept = true;          // false: sigma fixed at 0 (no sigma in the output)
};

struct cohort_options {
    double level = DEFAULT_LEVEL;
    std::uint32_t seed = 12345;      // the parametric bootstrap's, where tests are calibrated
    int threads = 1;                 // subjects' profiles and bootstrap fits; same answer for any
};

struct cohort_coefficient {
    std::string name;
    double estimate = 0;             // on the link scale
    interval likelihood_interval;    // profile likelihood, at options.level
};

struct cohort_test {
    std::string term;                // a term's name, or "sigma"
    double lr_statistic = 0;
    int df = 0;
    double p = 1;
    std::string p_method;            // "chi-square", "chi-bar-square" (sigma = 0), "bootstrap"
    std::optional<double> p_mc_error;
};

struct cohort_subject_fit {
    double fitted = 0;               // x_i' beta (link scale)
    double conditional_mode = 0;     // x_i' beta + sigma * mode of z_g(i) given the data (link)
};

struct cohort_fit {
    std::vector<cohort_coefficient> coefficients; // one per design column
    double sigma = 0;
    interval sigma_interval;
    std::vector<cohort_test> tests;  // one per term, then sigma
    double log_likelihood = 0;
    int quadrature_nodes = 0;
    std::vector<cohort_subject_fit> subjects;
    std::vector<std::string> warnings;
};

cohort_fit fit_cohort(const std::vector<subject_profile> &subjects, const cohort_design &design,
                      const cohort_options &options);

// The two-stage fit labs use today, for contrast: ordinary least squares of the subjects' own
// link-scale estimates on the design; subjects whose estimate is not finite (no mutant seen) are
// dropped and counted. Wald (t) intervals and F/t tests.
struct two_stage_fit {
    std::vector<cohort_coefficient> coefficients;
    std::vector<cohort_test> tests;
    std::size_t subjects_used = 0;
    std::size_t subjects_dropped = 0;
    double residual_sd = 0;
};

two_stage_fit fit_two_stage(const std::vector<subject_profile> &subjects,
                            const cohort_design &design, const cohort_options &options);

} // namespace mutfreq::inference
