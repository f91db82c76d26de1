// The cohort model of a figure theta (a mutant, expansion or contraction fraction, or a lineage's
// mean change) over subjects i with covariates x_i and groups g(i):
//     link(theta_i) = x_i' beta + sigma z_g(i),   z_g ~ N(0, 1),  sigma >= 0,
// fitted by maximising sum_g log Int prod_{i in g} exp(l_i(theta_i(z))) phi(z) dz, l_i the
// subject's profile log-likelihood of theta (nuisance rates profiled out), by adaptive
// Gauss-Hermite quadrature (Pinheiro & Bates 1995, J. Comput. Graph. Stat. 4:12-35).
//
// Profiles. l_i(theta) = -D_i(theta) / 2, D_i the profile deviance of the ratio of rates theta
// (profile.hpp, ratio_deviance; the unseen mutants' pool included, so a subject with no mutant
// seen has a profile that rises to a plateau as the fraction goes to 0). Each is tabulated once on
// a grid in u, the log odds of theta's position within its range (for the fractions u is eta
// itself), with the exact derivative dl/du = mu sum_i b_i rate_i dtheta/du at every node (the
// envelope theorem on the constrained maximum: mu its Lagrange multiplier, b_i the ratio's
// denominator weights), and interpolated by cubic Hermite pieces. The grid's steps adapt: each
// piece is accepted only where it reproduces the exact profile at its midpoint to
// PROFILE_TOLERANCE. Beyond the grid a falling profile goes on as a line with the slope at its end
// (its own asymptote, l ~ (wells seen) u), a rising one stays at its end value (its plateau).
//
// Marginal likelihood. Per group, h(z) = sum_{i in g} l_i(x_i' beta + sigma z) - z^2 / 2 is
// maximised in z (its mode z_g) and its curvature there gives the scale s_g; the integral is the
// Gauss-Hermite rule of quadrature_nodes nodes centred at z_g and scaled by s_g. Its gradient and
// Hessian in (beta, sigma) are the posterior (quadrature-weighted) means of the gradient and of the
// Hessian of sum_i l_i plus the posterior covariance of the gradient (Louis 1982, JRSS B
// 44:226-233). sigma = 0 gives the fixed-effects likelihood sum_i l_i(x_i' beta) exactly.
//
// Fit. The likelihood is even in sigma (z and -z have the same weight), so (beta, sigma) is
// maximised over the reals by Newton's method with a Levenberg-Marquardt shift where the Hessian
// is not negative definite and a backtracking (Armijo) line search, and sigma reported as |sigma|;
// sigma = 0 is always stationary, so the fit starts from the fixed-effects fit and from sigma = 1
// and keeps the higher maximum.
//
// Intervals and tests. The profile-likelihood interval of each coefficient and of sigma: the
// parameter held at t, the others re-maximised, 2 (L_max - L(t)) = chi2_1(level) solved on each
// side by TOMS 748 (Venzon & Moolgavkar 1988, Applied Statistics 37:87-94). sigma's lower end is 0
// where the deviance at sigma = 0 is below the critical value. Coefficients driven to +-infinity
// (a factor level without a mutant seen; a reference level without one takes the intercept down
// and the other levels up with it: the likelihood rises to a plateau along a direction of beta,
// found as the eigenvector of the information that vanished at the end of the search) have
// infinite estimates and an unbounded end on that side. Each term is tested by the likelihood ratio
// of the fit without its columns (chi-square on their number); sigma = 0 by the ratio against the
// fixed-effects fit, referred to the mixture 1/2 chi2_0 + 1/2 chi2_1 (Self & Liang 1987, JASA
// 82:605-610).
#pragma once

#include <cstdint>
#include <memory>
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
    static std::optional<subject_profile>
    make(const data_set &data, const cohort_figure_settings &settings, std::string &error);
    // The tabulated profile at eta (-infinity outside the figure's range).
    double log_likelihood(double eta) const;
    // The subject's own estimate on the link scale; -inf/+inf where it lies at an edge (no mutant
    // seen gives -inf for the fraction: the profile rises to a plateau as eta -> -inf).
    double estimate() const;

    // The tabulated profile and its first two derivatives in eta.
    struct derivatives {
        double value = 0;
        double first = 0;
        double second = 0;
    };
    derivatives log_likelihood_derivatives(double eta) const;
    // The profile at eta by the constrained maximum itself, without the table (what the table is
    // checked against); with its exact derivative in eta in `first` where asked.
    double direct_log_likelihood(double eta, double *first = nullptr) const;

    bool logit_link() const { return logit_; }
    // The figure's range on the link scale: (-inf, inf) for the fractions, the lineage's range of
    // changes for the mean change.
    double lowest() const { return lowest_; }
    double highest() const { return highest_; }
    std::size_t grid_points() const { return u_.size(); }

private:
    struct exact_profile; // the subject's model and ratio, for direct evaluation
    std::shared_ptr<const exact_profile> exact_;
    bool logit_ = true;
    double lowest_ = 0; // theta's range (the ratio's)
    double highest_ = 1;
    double estimate_ = 0; // on the link scale
    // The table in u: nodes, the profile and its derivative at each.
    std::vector<double> u_;
    std::vector<double> value_;
    std::vector<double> slope_;

    double u_of(double eta) const;
    derivatives in_u(double u) const;
    void tabulate();
};

// Every subject's profile on `threads` threads (the same profiles for any number): nothing at
// index i where subject i's figure is not estimable, errors[i] then says why.
std::vector<std::optional<subject_profile>>
make_subject_profiles(const std::vector<data_set> &subjects, const cohort_figure_settings &settings,
                      int threads, std::vector<std::string> &errors);

// The fixed-effects design: one row per subject (the subjects' order), named columns (the
// intercept "(Intercept)", numeric columns by name, factor levels as `tissueskin`, interactions
// `age:tissueskin`, as R names them), and the terms of the formula, each a set of columns, for the
// likelihood-ratio tests.
struct cohort_term {
    std::string name;                 // "age", "tissue", "age:tissue"
    std::vector<std::size_t> columns; // into cohort_design::column_names
};

struct cohort_design {
    std::vector<std::string> column_names;
    std::vector<std::vector<double>> rows; // rows[i][j]: subject i, column j
    std::vector<cohort_term> terms;        // the intercept is not a term
    std::vector<std::size_t> group;        // group of each subject, 0 .. groups-1
    std::size_t groups = 0;
    bool random_intercept = true; // false: sigma fixed at 0 (no sigma in the output)
};

struct cohort_options {
    double level = DEFAULT_LEVEL;
    std::uint32_t seed = 12345; // the parametric bootstrap's, where tests are calibrated
    int threads = 1;            // subjects' profiles and bootstrap fits; same answer for any
    // Gauss-Hermite nodes per group: enough that the marginal likelihood is within 1e-6 of an
    // adaptive Gauss-Kronrod integral for sigma up to 2.5 (25 nodes leave 1e-5 there), and that
    // doubling them moves no estimate at the 5th decimal (tests/inference/cohort_model_test.cpp).
    int quadrature_nodes = 35;
};

struct cohort_coefficient {
    std::string name;
    double estimate = 0;          // on the link scale; +-infinity where driven to an edge
    interval likelihood_interval; // profile likelihood, at options.level
};

struct cohort_test {
    std::string term; // a term's name, or "sigma"
    double lr_statistic = 0;
    int df = 0;
    double p = 1;
    std::string p_method; // "chi-square", "chi-bar-square" (sigma = 0), "bootstrap"
    std::optional<double> p_mc_error;
};

struct cohort_subject_fit {
    double fitted = 0;           // x_i' beta (link scale)
    double conditional_mode = 0; // x_i' beta + sigma * mode of z_g(i) given the data (link)
};

struct cohort_fit {
    std::vector<cohort_coefficient> coefficients; // one per design column
    double sigma = 0;
    interval sigma_interval;
    std::vector<cohort_test> tests; // one per term, then sigma
    double log_likelihood = 0;      // sum over groups, each subject's profile relative to its max
    int quadrature_nodes = 0;
    std::size_t subjects_used = 0;
    std::size_t groups_used = 0;
    std::vector<cohort_subject_fit> subjects;
    std::vector<std::string> warnings;
};

cohort_fit fit_cohort(const std::vector<subject_profile> &subjects, const cohort_design &design,
                      const cohort_options &options);

// The first phase of the fit, for figures with a bounded range (the mean change): a point at
// which every group's integrand is positive somewhere, i.e. coefficients beta and, with a random
// intercept, a shift u_g per group (sigma z_g) that put every subject's x_i' beta + u_g inside
// its range (lowest, highest), each range first narrowed by 5 % of its width on either side so
// that the point lies well inside (by less where that leaves no point). Found by minimising the
// convex sum of squared violations over beta (u_g eliminated per group, exactly: the sum is convex
// and piecewise quadratic in u_g), by steps of least squares on the violated subjects (Han 1980,
// Math. Programming 19:241-264, the least squares solution of linear inequalities); the sum is 0
// exactly where such a point exists.
struct cohort_feasibility {
    bool feasible = false;
    std::vector<double> beta; // one per design column
    std::vector<double>
        offsets; // per subject: its group's shift u_g (0 without a random intercept)
    // Where not feasible: the subjects still outside their range at the least violation, whose
    // ranges cannot be met together (in the subjects' order).
    std::vector<std::size_t> conflicting;
};

// Where `held` names a design column, that coefficient is held at held_value (a profile's point);
// `near_edges` narrows the ranges by as little as 1e-5 of their width where 5 % leaves no point.
cohort_feasibility find_feasible_point(const std::vector<subject_profile> &subjects,
                                       const cohort_design &design, bool group_shifts,
                                       std::size_t held = static_cast<std::size_t>(-1),
                                       double held_value = 0, bool near_edges = false);

// The marginal log-likelihood the fit maximises, at (beta, sigma >= 0), with quadrature_nodes
// Gauss-Hermite nodes per group; -infinity where a subject's figure lies outside its range.
double cohort_log_likelihood(const std::vector<subject_profile> &subjects,
                             const cohort_design &design, const std::vector<double> &beta,
                             double sigma, int quadrature_nodes);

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
