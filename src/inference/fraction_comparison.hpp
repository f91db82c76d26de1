// Likelihood-ratio comparison of the mutant fractions of several subjects.
//
// Each subject s has its own profile deviance D_s(phi) of the mutant fraction (profile.hpp). The
// subjects are independent, so the likelihood-ratio statistic for "all fractions equal" is
//   LR = min over a common phi of sum_s D_s(phi),
// referred to the chi-square distribution with k - 1 degrees of freedom (Wilks 1938). The minimum
// lies between the smallest and the largest of the subjects' estimates (outside it every D_s moves
// the same way); it is found by Brent's method (Brent 1973, Algorithms for Minimization without
// Derivatives, ch. 5; Boost.Math's brent_find_minima) on the log odds of phi.
//
// Every pair gets the two-sided test (its LR, chi-square with 1 degree of freedom) and the
// one-sided tests from the signed root r = sign(phi_1 - phi_2) sqrt(LR), which is asymptotically
// standard normal under equality (e.g. Barndorff-Nielsen & Cox 1994, Inference and Asymptotics,
// sec. 3.4): p(first greater) = P(Z >= r), p(first less) = P(Z <= r). Each family of pair p-values
// is adjusted by Holm's step-down method (Holm 1979, Scand. J. Statist. 6:65-70).
//
// Subjects in which no mutant was seen are compared like any other: their profile rises from 0.
// When no subject has a mutant seen the statistic is 0 and p = 1.
//
// Calibration. With few mutant wells the chi-square reference is too liberal (about 9% rejections
// at alpha 0.05 with 1.7 expected mutant wells per subject). The calibrated p-values are those of a
// parametric bootstrap of the likelihood-ratio statistic under the null hypothesis (Davison &
// Hinkley 1997, Bootstrap Methods and their Application, sec. 4.2): the model is fitted with the
// fractions held equal (every subject's rates at the common fraction's constrained maximum), B data
// sets of the same design are drawn from that fit, and the observed statistic T is ranked among
// the B + 1 values. The test of all subjects draws from the fit under "all equal"; each pair draws
// from its own fit under "these two equal", and both its one-sided p-values rank the signed roots
// of the same draws. Draw b of a family uses its own std::mt19937_64 seeded through std::seed_seq
// with (seed, family, b), family 0 for all subjects and 1 + the pair's index for a pair (the family
// of all is reused for the pair of two subjects), so the p-values are the same bits for any number
// of threads.
//
// Ties. With few mutant wells the statistic takes few values (every data set without a mutant has
// T = 0), so many draws equal T. Counting them all as above T, p = (1 + #{T* >= T}) / (B + 1)
// (Davison & Hinkley's eq. 4.11), makes the test conservative: 0.4% rejections at alpha 0.05 where
// a subject expects 0.35 mutant wells. The calibrated p-value instead breaks ties at random, the
// Monte Carlo test of Barnard (1963, JRSS B 25:294) and Dufour (2006, J. Econometrics
// 133:443-477, sec. 2, the "lexicographic" ranking of the statistic paired with a uniform): with G
// draws above T and m tied with it, T is ranked among its ties by one uniform u,
//   p = (1 + G + floor(u (m + 1))) / (B + 1),
// which under the null is uniform on {1, ..., B + 1} / (B + 1) when the null is simple, so a test
// at p <= alpha with alpha (B + 1) whole has size alpha exactly. u comes from its own stream,
// seeded with (seed, family, 0, 1), and is shared by the tests of a family (the pair's "less"
// p-value ranks the same u from the other end, so p_greater + p_less = 1 + 1 / (B + 1)). The
// conservative value (1 + G + m) / (B + 1), the largest the tie-breaking can give, is kept beside
// it. The Monte Carlo standard error of either is sqrt(p (1 - p) / B).
//
// Two statistics are tied when they differ by at most TIE_TOLERANCE times max(1, |T|): values that
// are equal mathematically differ by the rounding of the minimiser, while distinct outcomes of
// counts differ by far more. A signed root whose square is within that of 0 is 0.
//
// The Monte Carlo floor. With no draw ranked above the statistic, p = 1 / (B + 1): the smallest
// value B draws can give, an upper bound on the p-value rather than an estimate of it (Davison &
// Hinkley 1997, sec. 4.2.1). Such a p-value is flagged as a bound, and so is a Holm-adjusted
// p-value whose step-down maximum is attained by bounds alone.
//
// Ratio and difference. Beside the tests, each pair gets the ratio theta = phi_1 / phi_2 and the
// difference delta = phi_1 - phi_2 of its two shares, each with a profile-likelihood interval
// (Venzon & Moolgavkar 1988, Applied Statistics 37:87-94; Cox & Hinkley 1974, Theoretical
// Statistics, sec. 9.3): the two subjects are independent, so their joint deviance is
// D_1(phi_1) + D_2(phi_2), and the profile deviance of theta is its minimum under phi_1 = theta
// phi_2,
//   D(theta) = min over phi_2 of D_1(theta phi_2) + D_2(phi_2)
// (0 at the estimates, so no further constant), that of delta the minimum under phi_1 = phi_2 +
// delta. The minimum over phi_2 lies between the two subjects' own optima (phi_2's estimate and
// phi_1's estimate over theta, or minus delta), where it is found by Brent's method, on log phi_2
// for the ratio, on phi_2 for the difference. The interval { D <= q } is solved on log theta and on
// atanh(delta) by the crossing search of profile.hpp. q is the chi-square quantile with 1 degree of
// freedom at the level, or, where either subject's estimate lies at an edge of its range (0 or 1,
// e.g. no mutant seen), the exact one-sided value -2 log((1 - level) / 2), as for each subject's
// own interval. With no mutant seen in the second subject the ratio has no finite estimate and its
// interval is [lower, unbounded); in the first, [0, upper]; in both, [0, unbounded): nothing bounds
// it. Each subject's share and interval are those of its likelihood analysis
// (likelihood_analysis.hpp) or, for another share, ratio_interval of profile.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "inference/likelihood_analysis.hpp"
#include "inference/profile.hpp"
#include "state/data_set.hpp"
#include "support/interval.hpp"
#include "support/outcome.hpp"
#include "support/work_pool.hpp"

namespace mutfreq::inference {

// A figure of two subjects' shares: its estimate (nothing where it does not exist, e.g. a ratio
// over a share of 0) and its profile-likelihood interval.
struct share_contrast {
    std::optional<double> estimate;
    interval likelihood_interval;
};

// The p-values of a test below are calibrated when calibration simulations were asked for, the
// chi-square (or normal) ones otherwise; the chi-square ones are kept beside them in any case, and
// a Monte Carlo standard error is 0 for a p-value that was not simulated.
struct pair_test {
    std::size_t first = 0; // indices into the subjects compared
    std::size_t second = 0;
    double statistic = 0;   // LR of the pair
    double signed_root = 0; // sign(first's estimate - second's) sqrt(statistic)
    double p_two_sided = 1;
    double p_first_greater = 0.5; // one-sided, alternative: first's fraction > second's
    double p_first_less = 0.5;
    double p_two_sided_holm = 1; // Holm-adjusted over all pairs, each family on its own
    double p_first_greater_holm = 1;
    double p_first_less_holm = 1;
    double p_two_sided_se = 0; // Monte Carlo standard errors of the three p-values
    double p_first_greater_se = 0;
    double p_first_less_se = 0;
    // Every draw tied with the statistic counted as above it; the chi-square (normal) values when
    // not calibrated.
    double p_two_sided_conservative = 1;
    double p_first_greater_conservative = 0.5;
    double p_first_less_conservative = 0.5;
    double p_chi_square = 1; // the chi-square and normal references of the same statistics
    double p_chi_square_first_greater = 0.5;
    double p_chi_square_first_less = 0.5;
    // Each p-value above that sits at the Monte Carlo floor 1 / (B + 1): an upper bound.
    bool p_two_sided_bound = false;
    bool p_first_greater_bound = false;
    bool p_first_less_bound = false;
    bool p_two_sided_holm_bound = false;
    bool p_first_greater_holm_bound = false;
    bool p_first_less_holm_bound = false;
    // first's share over second's, and first's minus second's (computed where a level was given)
    share_contrast ratio;
    share_contrast difference;
};

// One subject's share (its mutant fraction, or the share compared) as its analysis gives it.
struct subject_share {
    estimate_with_interval share;
    // Not estimable, [0, upper] a one-sided bound (likelihood_results::mutant_fraction_bound_only).
    bool bound_only = false;
};

struct fraction_comparison {
    double statistic = 0; // LR for equality of all fractions
    int df = 0;
    double p = 1;
    double p_se = 0;
    double p_conservative = 1; // every tie counted as above; the chi-square p when not calibrated
    double p_chi_square = 1;
    bool p_bound = false;                  // p at the Monte Carlo floor: an upper bound
    int simulations = 0;                   // B of every calibrated p-value; 0: none calibrated
    std::int32_t seed = 0;                 // of the draws and the tie-breaking, where calibrated
    std::optional<double> common_fraction; // the minimising common phi, where it exists
    std::vector<pair_test> pairs;          // (0,1), (0,2), ..., (1,2), ...
    // Where a level was given: that level, and every subject's share with its interval at it.
    std::optional<double> level;
    std::vector<subject_share> shares;
};

// 999 draws: p-values on a grid of 1/1000 with a Monte Carlo standard error of at most 0.007 at
// p = 0.05, the customary size for a test at the 5% and 1% levels (Davison & Hinkley 1997, sec.
// 4.2.5); two subjects of 2 x 48 wells take about half a second on one processor.
inline constexpr int DEFAULT_CALIBRATION_SIMULATIONS = 999;
inline constexpr std::int32_t DEFAULT_CALIBRATION_SEED = 12345;

struct calibration_settings {
    int simulations = 0; // B; 0: chi-square p-values only
    std::int32_t seed = DEFAULT_CALIBRATION_SEED;
    int threads = 1;
    // false: the pairs of three or more subjects keep their chi-square p-values (a study of the
    // test of all subjects needs no more).
    bool pairs = true;
    // Called on the calling thread with the draws of one test finished, as the pool reports them
    // (support/work_pool.hpp); may be empty. A front end checks there for a user's interrupt.
    progress_callback on_progress;
};

// Another share in [0, 1] to compare in place of the mutant fraction: a subject's model and the
// ratio of its rates (profile.hpp, rate_ratio, with every a_i / b_i 0 or 1), or the problem that
// refused it. Its profile deviance takes the place of the fraction's, its estimate (or the
// limit the likelihood rises towards, where a rate of it is saturated) the fraction's, and the
// calibration draws data sets of the same alleles, each keeping its weights.
struct compared_share {
    subject_model model;
    rate_ratio ratio;
};
using share_of_subject = std::function<outcome<compared_share>(const data_set &subject)>;

// `share` empty: the mutant fraction. `level`: also each subject's share and each pair's ratio and
// difference with their intervals at that level; nothing: the tests alone (as a study of the tests
// needs them). Refused: fewer than 2 subjects, a subject whose model or share was refused (named
// "subject N", from 1), or a statistic that could not be computed (a deviance that is not a
// number, a minimum search that did not settle).
outcome<fraction_comparison> compare_fractions(std::span<const data_set> subjects,
                                               const calibration_settings &calibration = {},
                                               const share_of_subject &share = {},
                                               std::optional<double> level = std::nullopt);

// The ratio first / second and the difference first - second of two subjects' mutant fractions,
// with their profile-likelihood intervals (see Ratio and difference above).
struct fraction_contrasts {
    share_contrast ratio;
    share_contrast difference;
};
fraction_contrasts contrast_fractions(const subject_model &first, const subject_model &second,
                                      const critical_values &critical);

// Whether a calibrated p-value of B draws sits at the floor 1 / (B + 1).
bool at_monte_carlo_floor(double p, int simulations);

// The likelihood-ratio statistic of equal fractions of two or more subjects, nothing when a data
// set is refused; `common_fraction` receives the minimising common fraction where it exists.
std::optional<double> equality_statistic(std::span<const data_set> subjects,
                                         std::optional<double> *common_fraction = nullptr);

// Relative distance within which two statistics are tied (see Ties above).
inline constexpr double TIE_TOLERANCE = 1e-9;

// Where an observed statistic ranks among B null draws: `above` draws exceed it, `tied` equal it
// (see Ties above).
struct null_rank {
    std::size_t above = 0;
    std::size_t tied = 0;
    std::size_t draws = 0;
};

// The rank of the likelihood-ratio statistic t among null statistics.
null_rank rank_statistic(std::span<const double> null_statistics, double t);
// The rank of the signed root r among null signed roots, larger roots above.
null_rank rank_signed_root(std::span<const double> null_roots, double r);
// The same rank from the other end: smaller roots above.
null_rank reversed(const null_rank &rank);

// (1 + above + floor(u (tied + 1))) / (draws + 1), u uniform in [0, 1); `reverse` counts the
// other ties as above (tied - floor(u (tied + 1))), so that the two one-sided p-values of one u
// add up to 1 + 1 / (B + 1).
double randomised_p(const null_rank &rank, double u, bool reverse = false);
// (1 + above + tied) / (draws + 1).
double conservative_p(const null_rank &rank);

// The tie-breaking uniform of a family of tests.
double tie_breaking_uniform(std::int32_t seed, std::uint32_t family);

// Holm's step-down adjustment of a family of p-values, in the order given.
std::vector<double> holm_adjust(std::span<const double> p);
// Which of holm_adjust's values are upper bounds, `bound` saying which p-values are: those whose
// step-down maximum is attained by bounds alone (and is below 1).
std::vector<bool> holm_bounds(std::span<const double> p, const std::vector<bool> &bound);

} // namespace mutfreq::inference
