// Simulated experiments of a planned design: what the likelihood interval of the mutant fraction,
// the classic bootstrap interval and the likelihood-ratio comparison of two subjects deliver when
// the truth is known.
//
// Drawing a data set. The seen count of allele i in run k is Binomial(n_k, p_ik), p_ik = 1 -
// exp(-r_i 2 ge_k), drawn well by well: well w is seen when its uniform deviate u_w < p_ik. Each
// (simulation, subject, allele, run) cell has its own stream, a 64-bit Mersenne Twister
// (std::mt19937_64, whose output the C++ standard fixes) seeded through std::seed_seq (whose
// mixing the standard also fixes) with (seed, simulation, subject, allele, run); u_w = the top 53
// bits of its w-th output times 2^-53. So the data sets are the same bits on every platform and
// for any number of threads, and a cell's first n wells are the same whatever n is: the data set
// with n + 1 wells per run extends the one with n (common random numbers for the search over
// wells).
//
// Each data set is analysed by
//   - the likelihood method: the maximum-likelihood mutant fraction and its profile-likelihood
//     interval at the chosen level (inference/profile.hpp, the same figures as analyse_likelihood's
//     mutant_fraction);
//   - the classic method (optional; it dominates the time): the engine's analysis with a bootstrap
//     of the given replicates, seeded per simulation from (seed, simulation). Its interval is the
//     arcsine-scale estimate +- z times the bootstrap SE, the ends clamped to [0, pi/2] and taken
//     back to a fraction with sin (the classic mutant frequency is asin of the fraction itself);
//   - the comparison (optional): a second subject of the same design at another fraction is drawn
//     from its own streams, and the likelihood-ratio test of equal fractions
//     (inference/fraction_comparison.hpp), calibrated as `compare` calibrates it, is rejected at
//     alpha or not. Nesting compare's parametric bootstrap inside every simulated experiment would
//     multiply the time by its draws; instead the null distribution of the statistic is drawn once
//     per design: NULL_SIMULATIONS pairs of the design with both subjects at the fractions' mean
//     (F + F2) / 2, the progenitor rates as given (the null fit compare would find on average),
//     from streams of their own (subjects 2 and 3), so that every candidate of a search shares
//     them. An experiment's p-value ranks its statistic among them with ties broken by a uniform of
//     its own (stream subject 4), as compare ranks it (inference/fraction_comparison.hpp), and it
//     rejects at p <= alpha, the rule of a Monte Carlo test (Davison & Hinkley 1997, sec. 4.2).
//
// The power's Monte Carlo error. The experiments are independent given the null draws, but the
// null draws are one sample shared by all of them: its error moves every experiment's critical
// value the same way, and at a power near 0.8 it is as large as the experiments' binomial error.
// Its share is estimated by the bootstrap (Efron & Tibshirani 1993, An Introduction to the
// Bootstrap, ch. 6): NULL_RESAMPLES resamples of the null statistics with replacement, each
// experiment's decision taken again against each, and the variance of the power over the
// resamples. The power's standard error is sqrt(p (1 - p) / N + that variance): the variance of the
// mean over both sources, the experiments' given the null sample and the null sample's.
//
// Summaries. Quantiles are R's default (type 7, linear interpolation between order statistics;
// Hyndman & Fan 1996, Am. Statist. 50:361-365). A proportion p of N simulations has Monte Carlo
// standard error sqrt(p (1 - p) / N). A data set whose analysis fails (a refusal of the likelihood
// method, an analysis_error of the classic engine) counts as an interval that does not cover and a
// comparison that does not reject, and is counted apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "plan/design.hpp"
#include "support/default_level.hpp"
#include "support/work_pool.hpp"

namespace mutfreq::plan {

inline constexpr double DEFAULT_ALPHA = 0.05;
inline constexpr int DEFAULT_SIMULATIONS = 2000;
inline constexpr int DEFAULT_CLASSIC_REPLICATES = 1000;
// Ten million data sets take days with the classic bootstrap; more is a typing error.
inline constexpr int MAX_SIMULATIONS = 10000000;
// Null draws of the comparison per design. With 999 (compare's default) their error of the power
// near 0.8 was about twice the binomial error of 2000 experiments, and the search's answer moved
// between seeds by more than its binomial SE said; 1999 cuts that error by a fifth at a third more
// time per candidate (a power search at most twice its time with 999), keeps alpha (B + 1) whole
// at alpha = 0.05 and 0.01, and the power's SE includes what is left (below).
inline constexpr int NULL_SIMULATIONS = 1999;
// Bootstrap resamples of the null draws for the power's Monte Carlo error: the standard error of
// a standard deviation from R resamples is about 1 / sqrt(2 R) of it, 5% with 200 (Efron &
// Tibshirani 1993, sec. 6.4).
inline constexpr int NULL_RESAMPLES = 200;

struct simulation_settings {
    int simulations = DEFAULT_SIMULATIONS;
    std::int32_t seed = 0;
    double level = DEFAULT_LEVEL;
    bool likelihood = true;                              // the likelihood interval of the fraction
    int classic_replicates = DEFAULT_CLASSIC_REPLICATES; // 0: no classic analysis
    std::optional<double> compare_to;                    // the second subject's fraction
    double alpha = DEFAULT_ALPHA;
    int threads = 1;
};

// One simulated experiment and what each method made of it.
struct simulated_experiment {
    count_table count; // [allele][run]
    bool no_mutant_seen = false;
    bool saturated_run = false; // some allele seen in every well of some run
    bool likelihood_ok = false;
    std::optional<double> estimate; // nothing where the ML fraction does not exist
    double lower = 0;
    double upper = 0;
    bool classic_ok = false;
    double classic_lower = 0;
    double classic_upper = 0;
    bool comparison_ok = false;
    double comparison_statistic = 0; // the pair's likelihood-ratio statistic
    double comparison_uniform = 0;   // the uniform that ranks it among tied null draws
    double comparison_p = 1;         // calibrated against the design's null draws
};

// The experiments, and for the power the rejections against each bootstrap resample of the null
// draws (empty without a comparison).
struct simulation_run {
    std::vector<simulated_experiment> experiments;
    std::vector<std::size_t> resample_rejections;
};

struct quantiles {
    std::size_t count = 0; // values summarised; the figures below are 0 when it is 0
    double low = 0;        // 5%
    double median = 0;
    double high = 0; // 95%
    // Monte Carlo SE of the median from the order statistics around it (McKean & Schrader 1984,
    // Commun. Statist. Simul. Comput. 13:751-773); 0 with fewer than 2 values.
    double median_se = 0;
};

struct proportion {
    std::size_t hits = 0;
    std::size_t total = 0;
    double value = 0;
    double standard_error = 0;
};

struct simulation_summary {
    int simulations = 0;
    proportion no_mutant_seen;
    proportion saturated_run;
    quantiles estimate; // of the ML mutant fraction where it exists
    std::size_t estimate_missing = 0;
    quantiles width; // of the likelihood interval
    std::size_t likelihood_failures = 0;
    proportion likelihood_coverage;
    std::optional<proportion> classic_coverage;
    quantiles classic_width;
    std::size_t classic_failures = 0;
    std::optional<proportion> power; // with a comparison; its SE includes the null draws' share
    double power_null_se = 0;        // that share: the null draws' part of the power's SE
    std::size_t comparison_failures = 0;
};

// A proportion of hits in total with its binomial standard error (0 of 0 where total is 0), and
// the quantiles and median SE of values, as the summaries report them.
proportion make_proportion(std::size_t hits, std::size_t total);
quantiles make_quantiles(std::vector<double> values);

// The seen counts of one subject in one simulation; subject 0 is the planned one, 1 the subject
// it is compared with.
count_table draw_counts(const plan_design &design, const std::vector<double> &rate,
                        std::int32_t seed, std::uint32_t simulation, std::uint32_t subject);

// The classic bootstrap seed of one simulation.
std::int32_t classic_seed(std::int32_t seed, std::uint32_t simulation);

// Simulates and analyses one experiment.
simulated_experiment simulate_experiment(const plan_design &design, const plan_truth &truth,
                                         const simulation_settings &settings,
                                         std::uint32_t simulation);

// Every simulation, on settings.threads threads of the pool (support/work_pool.hpp), which calls
// on_progress (may be empty) with the simulations finished; the result is the same for any thread
// count.
simulation_run simulate_experiments(const plan_design &design, const plan_truth &truth,
                                    const simulation_settings &settings,
                                    const progress_callback &on_progress);

simulation_summary summarise_experiments(const simulation_run &run, const plan_truth &truth,
                                         const simulation_settings &settings);

// The same summary as summarise_experiments of simulate_experiments, with every experiment tallied
// as it finishes and none kept: the null draws come first, then each experiment is calibrated and
// counted, and only the values whose quantiles are reported (the estimate and the widths, 8 bytes
// each) are kept.
simulation_summary simulate_and_summarise(const plan_design &design, const plan_truth &truth,
                                          const simulation_settings &settings,
                                          const progress_callback &on_progress);

// R's type 7 quantile of values (sorted in place), prob in [0, 1]; values not empty.
double quantile_of_sorted(const std::vector<double> &sorted, double prob);

} // namespace mutfreq::plan
