// One subject's results as the writers of the command line print them: the design, each kept
// allele with its rate, the total rate (1/d0) and d0, the estimated ge of each run and the mutant
// fraction, each with its bootstrap standard error and 95% interval, and the warnings that say
// where a figure is missing or should not be trusted.
//
// The estimates are the maximum-likelihood ones of the likelihood analysis where it is given
// (every format but the classic one), else the classic solver's. The intervals are the classic
// bootstrap ones, centred on those estimates: estimate +- z bootstrap SE for the total rate and for
// the arcsine of the mutant fraction (z = 1.959964 at the default level of 95%); the d0 interval
// is the reciprocal of the total rate's. A figure that has no finite value (a saturated
// allele, an interval end beyond zero, a bootstrap without spread) is left empty, or an interval
// end unknown, and a warning says why; no writer prints a number for it. The warnings are typed
// findings (results/finding.hpp), worded by results/finding.cpp alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calling/well_check_summary.hpp"
#include "classic/service/classic_service.hpp"
#include "inference/likelihood_analysis.hpp"
#include "inference/spectrum.hpp"
#include "results/finding.hpp"
#include "state/data_set.hpp"
#include "support/default_level.hpp"
#include "support/interval.hpp"

namespace mutfreq {

struct bootstrap_figure {
    std::optional<double> estimate;
    std::optional<double> bootstrap_se;
    std::optional<interval> bootstrap_interval; // empty where the bootstrap gives no spread
};

struct run_result {
    double ge;                          // expected genome equivalents, as entered
    std::int32_t wells;                 // wells of the run
    std::optional<double> estimated_ge; // ge times the total rate
};

struct allele_result {
    std::int32_t size;
    bool progenitor;
    std::vector<std::int32_t> seen; // wells in which it was seen, per run
    std::optional<double> rate;     // maximum-likelihood Poisson rate per allele copy
    // The likelihood analysis of this allele, where it was made.
    std::optional<inference::allele_likelihood> likelihood;
};

struct mutant_fraction_result {
    std::optional<double> estimate;                  // the share of the total rate, a fraction
    std::optional<double> asin;                      // asin(estimate), radians
    std::optional<double> asin_bootstrap_se;         // bootstrap SE of asin
    std::optional<interval> asin_bootstrap_interval; // asin +- z SE
    // The same interval on the fraction scale: sin of the arcsine-scale ends clamped to [0, pi/2].
    std::optional<interval> bootstrap_interval;
};

// The profile plot of the report shows deviances up to 2.5 times its threshold, rounded up to a
// round number; its curve is sampled out to three times the threshold
// (inference/profile_curve.hpp), past the top of the plot, so that it leaves the plot through its
// top edge.
inline constexpr double PROFILE_REACH = 3.0;

struct fraction_profile_sample {
    std::vector<std::pair<double, double>> points; // (fraction, deviance), increasing fraction
    std::optional<double> threshold; // where the estimate lies at 0 or 1: the ends' deviance
};

struct subject_result {
    std::string subject;
    std::int32_t seed;
    int replicates;
    std::vector<run_result> runs;
    std::vector<allele_result> alleles;        // the alleles kept, in input order
    std::vector<std::int32_t> dropped_alleles; // sizes never seen and no progenitor
    bootstrap_figure total_rate;               // 1/d0
    bootstrap_figure d0;                       // its bootstrap SE is the total rate's, s / t^2
    mutant_fraction_result mutant_fraction;
    std::vector<finding> findings; // the warnings, in the order the writers list them
    std::string classic_report;    // the readable report, when asked for
    std::optional<inference::likelihood_results>
        likelihood;                                      // the likelihood analysis, when asked for
    std::optional<inference::spectrum_results> spectrum; // beside the likelihood analysis
    // The per-well checks, where the counts were called from peak tables (analyse --samples).
    std::optional<well_check_summary> well_checks;
    // What was screened, for a paper's table: the progenitor sizes (one for a homozygous subject),
    // the wells of all runs, the genome equivalents screened (sum of ge x wells) and the mutant
    // observations (wells in which a mutant allele was seen, summed over mutant alleles and runs).
    std::vector<std::int32_t> progenitors;
    std::int64_t total_wells = 0;
    double ge_screened = 0;
    std::int64_t mutant_observations = 0;
    double bootstrap_level = DEFAULT_LEVEL; // of the bootstrap intervals
    // The profile deviance of the mutant fraction, sampled for the report's plot where a report
    // was asked for: (fraction, deviance) points, and the deviance its interval ends solve for
    // where the estimate lies at 0 or 1 (else nothing: the plot draws the chi-square quantile).
    std::optional<fraction_profile_sample> fraction_profile;
};

// Turns a finished analysis of `data` into the writers' results, with warnings. The estimates of
// the rates, 1/d0, d0, the estimated ge and the mutant fraction are those of `likelihood` where it
// is given (its maximum-likelihood solve), else those of the classic solver in `record`, which
// stops at a single-precision tolerance; the bootstrap SEs are always the record's. The bootstrap
// intervals are estimate +- z SE with z the normal quantile of (1 + level) / 2; at the level 0.95
// z is the classic report's 1.959964.
subject_result summarise_subject(const data_set &data, const classic::bootstrap_analysis &bootstrap,
                                 std::int32_t seed, int replicates, double level = DEFAULT_LEVEL,
                                 const inference::likelihood_results *likelihood = nullptr);

// Adds the subject's likelihood analysis to its results, and to each kept allele its own part of
// it.
void attach_likelihood(subject_result &result, inference::likelihood_results likelihood);

// The profile deviance of the mutant fraction of `likelihood` (the analysis of `data`) sampled to
// PROFILE_REACH times its threshold, for the report's plot; empty where the fraction has no
// estimate or its interval no known ends.
fraction_profile_sample sample_profile(const data_set &data,
                                       const inference::likelihood_results &likelihood);

} // namespace mutfreq
