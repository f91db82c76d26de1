// Profile likelihoods of one subject: of the total rate (the sum of all allele rates, 1/d0), of the
// mutant fraction (the share of the total that belongs to alleles other than the progenitors) and
// of each allele's own rate; and the likelihood intervals they give.
//
// The model is the single-hit likelihood of single_hit.hpp, one independent term per allele. The
// alleles are those of the data set as entered (no trimming): every allele seen in at least one
// well, and the progenitors whether seen or not. Mutant sizes never seen, listed or not, are pooled
// into one mutant pseudo-allele seen in no well, always present: a well without a mutant is
// evidence about the pooled rate of every unseen size, and without it a subject with no mutant seen
// would have a fraction profile that cannot leave 0.
//
// Constrained maxima. Under one linear constraint sum_i w_i rate_i = t the maximum of the summed
// log-likelihood satisfies l_i'(rate_i) = mu w_i for every allele (a Lagrange multiplier mu), so
// each rate is a one-dimensional solve (rate_at_slope) and sum_i w_i rate_i(mu) - t is decreasing
// in mu; its root is found by the enclosing method of Alefeld, Potra & Shi (1995, ACM TOMS 748;
// Boost.Math's toms748_solve). The total rate T has w_i = 1, t = T; the mutant fraction phi has w_i
// = 1 - phi for mutants and -phi for progenitors, t = 0. An allele seen in no well has the linear
// log-likelihood -G rate: it takes part only where mu sits at its bound, where it takes up the rest
// of the constraint.
//
// Intervals. The profile deviance D(x) = 2 [ l(max) - l(max | x) ] is compared with the chi-square
// quantile with one degree of freedom: the interval is { x : D(x) <= q } (Venzon & Moolgavkar 1988,
// Applied Statistics 37:87-94; the chi-square limit of the likelihood ratio, Wilks 1938). Each end
// is the root of D - q on one side of the maximum, found with TOMS 748 after a bracket is stepped
// out from the maximum (in log rate for rates, in log odds for the fraction). Where D stays below q
// up to the edge of the parameter space (rate 0 or infinity, fraction 0 or 1) that end is the edge:
// a one-sided interval.
//
// Estimates at an edge. Where the estimate itself is at an edge because nothing (or everything) was
// seen (a rate of 0 for an allele seen in no well, a fraction of 0 with no mutant seen, a rate or a
// fraction at its upper edge from an allele seen in every well), the deviance is not chi-square:
// the data are a single discrete outcome and D is -2 log of its (profiled) probability; for an
// allele seen in no well, P(no well seen) = e^(-G rate) and D = 2 G rate. The end away from the
// edge then solves D = -2 log(alpha / 2), alpha = 1 - level: the exact one-sided bound for a count
// of 0 (Clopper & Pearson 1934, Biometrika 26:404-413; for the Poisson, Garwood 1936, Biometrika
// 28:437-442). The chi-square value (3.84 at 95%) would put that end where the outcome still has
// probability 0.15 instead of 0.025; bench/coverage_study.cpp shows the coverage it loses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "inference/single_hit.hpp"
#include "state/data_set.hpp"
#include "support/interval.hpp"
#include "support/outcome.hpp"

namespace mutfreq::inference {

struct subject_model {
    std::vector<double> g; // 2 * ge per run
    // The alleles kept, in the order entered; a progenitor size absent from the list is added as
    // an allele seen in no well; the pool of never-seen mutant sizes is last.
    std::vector<allele_wells> alleles;
    std::vector<std::int32_t> size; // label of each allele; 0 for the pool
    std::vector<bool> mutant;
    std::size_t pool = 0;                   // index of the pool of never-seen mutant sizes
    std::vector<std::int32_t> pooled_sizes; // the listed sizes it stands for
    std::vector<double> ml_rate;            // per allele; +infinity when saturated
    double max_log_likelihood = 0;          // sup of the summed log-likelihood
};

// Builds the model, or refuses with the first problem check_counts (state/data_set.hpp) finds in
// the counts, the runs and the lengths of the lists.
outcome<subject_model> make_subject_model(const data_set &data);

// Solver state kept between calls for warm starts; one per thread. Any value is a valid start.
struct profile_workspace {
    std::vector<double> rate;
    std::vector<double> weight; // the constraint's weight of each allele
    double multiplier = 0;
    bool has_multiplier = false;
};

// Profile deviance of the total rate at total > 0.
double total_deviance(const subject_model &model, double total, profile_workspace &work);

// Profile deviance of the mutant fraction at phi in (0, 1); one_minus_phi is 1 - phi, passed so
// that fractions near 1 keep their precision.
double fraction_deviance(const subject_model &model, double phi, double one_minus_phi,
                         profile_workspace &work);

// The sum of the ML rates (+infinity when an allele is saturated).
double total_estimate(const subject_model &model);

// The mutants' share of the ML total; nothing where it does not exist (a saturated mutant and a
// saturated progenitor, or no allele seen at all). A saturated mutant alone gives 1, a saturated
// progenitor alone 0: the limits the likelihood rises to.
std::optional<double> fraction_estimate(const subject_model &model);

// The deviance an interval end solves for at a given level.
struct critical_values {
    double two_sided; // chi-square quantile with 1 degree of freedom at the level
    double edge;      // -2 log((1 - level) / 2): the far end where the estimate is at an edge

    // The one rule of which deviance the ends of an interval solve for: edge where the estimate
    // lies at an edge of its range (0, 1, or no finite maximum), where only one end is free and
    // it takes the exact bound of a one-sided count of 0; two_sided elsewhere.
    double for_estimate(bool at_edge) const { return at_edge ? edge : two_sided; }
};
critical_values critical_values_at(double level);

// The deviance the ends of each interval below solve for: critical.for_estimate with where the
// estimate lies. An allele never seen or seen in every well is at an edge, so is a total rate of
// 0 or without finite maximum (total_estimate), and a mutant fraction of 0 or 1
// (fraction_estimate).
double rate_critical_deviance(const subject_model &model, std::size_t allele,
                              const critical_values &critical);
double total_critical_deviance(double estimate, const critical_values &critical);
double fraction_critical_deviance(const std::optional<double> &estimate,
                                  const critical_values &critical);

// Intervals { D <= q }, q the critical deviance above. An upper end the likelihood does not bound
// is unbounded; an end whose solve failed is unknown.
interval rate_interval(const subject_model &model, std::size_t allele,
                       const critical_values &critical);
interval total_interval(const subject_model &model, const critical_values &critical,
                        profile_workspace &work);
interval fraction_interval(const subject_model &model, const critical_values &critical,
                           profile_workspace &work);

// A ratio of linear combinations of the rates, theta = sum_i a_i rate_i / sum_i b_i rate_i, one
// weight of each per allele of the model, with b_i >= 0 and a_i = 0 wherever b_i = 0. The mutant
// fraction is the case a_i = 1 for mutants (the pool included), 0 for progenitors, b_i = 1.
//
// Under theta the constraint is sum_i (a_i - theta b_i) rate_i = 0: the constrained maximum of the
// mutant fraction with c_i = a_i - theta b_i in place of its two weights. theta can take the values
// between the smallest and the largest a_i / b_i of the alleles with b_i > 0 (`lowest`, `highest`);
// outside them no rates satisfy the constraint. The search runs on the log odds z of the position
// within that range, theta = lowest + (highest - lowest) logistic(z), so that the weights of the
// alleles at either end of the range keep their precision: for those at the top c_i = b_i (highest
// - lowest) logistic(-z), at the bottom -b_i (highest - lowest) logistic(z). With the range [0, 1]
// and the mutant fraction's weights this is the mutant fraction's deviance, bit for bit.
struct rate_ratio {
    std::vector<double> numerator;   // a_i
    std::vector<double> denominator; // b_i
};

struct ratio_range {
    double lowest = 0;
    double highest = 0;
};

// The range of a_i / b_i over the alleles with b_i > 0; lowest == highest when theta cannot vary
// (and then no interval exists).
ratio_range range_of(const rate_ratio &ratio);

// Profile deviance of theta at the position z (see above).
double ratio_deviance(const subject_model &model, const rate_ratio &ratio, const ratio_range &range,
                      double z, profile_workspace &work);

// sum a_i rate_i / sum b_i rate_i at the ML rates; nothing where it does not exist: no rate of
// the denominator is above 0, or an allele of the denominator is saturated (the likelihood then
// rises towards a limit of theta without reaching it).
std::optional<double> ratio_estimate(const subject_model &model, const rate_ratio &ratio);

// The estimate, or where it does not exist because rates of the denominator are saturated, the
// value of theta they share (the limit the likelihood rises towards); nothing otherwise.
std::optional<double> ratio_limit(const subject_model &model, const rate_ratio &ratio);

// { theta : D(theta) <= q }: q = critical.two_sided, or critical.edge where theta's estimate or
// limit lies at an end of its range. An end where D stays below q up to the range's end is that
// end. Nothing where the range is a single value. Where the estimate does not exist, the interval
// is searched from the limit the likelihood rises towards (that of the saturated alleles, if they
// share one), else it is the whole range. A solve that fails (a deviance that is not a number, a
// bracket that does not close) gives unknown ends: an error, never an interval.
std::optional<interval> ratio_interval(const subject_model &model, const rate_ratio &ratio,
                                       const critical_values &critical, profile_workspace &work);

// The end of { x : D(x) <= q } on one side of `inside` (D(inside) <= q), stepping in `direction`
// (+1 or -1) from it with a first step of 0.25 that doubles on every step, then solving D = q by
// TOMS 748 to an absolute error of 1e-12 in x: the crossing, `limit` where D stays <= q up to it,
// or NaN where a deviance is not a number or the solve did not settle. x is any scale on which D
// is smooth (a log rate, a log odds, a log ratio). The intervals above use it on their log scales.
double deviance_crossing(const std::function<double(double)> &deviance, double inside,
                         double direction, double limit, double q);

} // namespace mutfreq::inference
