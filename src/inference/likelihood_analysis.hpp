// The likelihood analysis of one subject: maximum-likelihood estimates with profile-likelihood
// intervals (Venzon & Moolgavkar 1988) for each allele's rate, the total rate 1/d0, d0, the
// estimated ge of each run, and the mutant fraction; goodness of fit of the single-hit model per
// allele; and warnings where the data carry no information or disagree with what was entered.
//
// Conventions. An estimate that does not exist (a rate that grows without bound because the allele
// was seen in every well of every run) is an empty optional, never a number. An interval end the
// likelihood does not bound above is unbounded. An interval is never empty and never of zero
// width. An end whose solve failed (a profile deviance that is not a number, a solve that did not
// converge) is unknown: that end is not available, a warning names it, and every other figure of
// the subject is still given; no writer shows a number for it.
//
// Thread-safe: all state lives in the call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inference/model_check.hpp"
#include "inference/profile.hpp"
#include "results/finding.hpp"
#include "state/data_set.hpp"
#include "support/default_level.hpp"
#include "support/outcome.hpp"

namespace mutfreq::inference {

// An estimated run's ge is flagged when it differs from the entered ge by more than this factor.
// A factor of 2 is the error of counting alleles per haploid instead of per diploid genome (or the
// reverse), or of entering copies instead of genome equivalents; the usual error of quantifying DNA
// for a limiting dilution (a few tens of percent) stays well inside it.
inline constexpr double GE_DISAGREEMENT_FACTOR = 2.0;

// An allele whose goodness-of-fit p-value is below this gets a warning: at 0.01 one allele in a
// hundred that fits the single-hit model is flagged, while a run whose ge is off by a factor of 2
// in a design like 3 x 96 wells is flagged nearly always.
inline constexpr double POOR_FIT_P = 0.01;

// The levels accepted for likelihood intervals. Below one half an "interval" is a sliver around
// the estimate that no one means to ask for (and, near 0, its critical value is lost in rounding);
// above 0.9999 the chi-square critical value passes 15, where the profile's ends sit so far into
// the tails that a deviance of a few hundred units of rounding decides them.
inline constexpr double MIN_LEVEL = 0.5;
inline constexpr double MAX_LEVEL = 0.9999;

struct estimate_with_interval {
    std::optional<double> estimate; // nothing where the ML estimate does not exist
    interval likelihood_interval;
};

struct allele_likelihood {
    std::int32_t size = 0;
    bool progenitor = false;
    std::vector<std::int32_t> seen; // wells in which it was seen, per run
    bool saturated = false;         // seen in every well of every run: a lower bound only
    estimate_with_interval rate;
    goodness_of_fit gof;
};

// The pool of mutant sizes never seen (listed or not): its ML rate is 0.
struct unseen_mutants {
    std::vector<std::int32_t> sizes; // the listed sizes it stands for (may be empty)
    interval rate_likelihood_interval;
};

struct likelihood_results {
    std::string subject;
    double level = DEFAULT_LEVEL;
    // The deviances the interval ends solve for at the level (critical.for_estimate says which).
    critical_values critical{};
    // Alleles seen in at least one well and the progenitors, in the order entered (a progenitor
    // size missing from the list comes after the listed alleles).
    std::vector<allele_likelihood> alleles;
    unseen_mutants unseen;
    estimate_with_interval total_rate; // 1/d0
    estimate_with_interval d0;         // reciprocals of the total's estimate and ends
    std::vector<estimate_with_interval> estimated_ge; // per run: ge as entered times the total
    estimate_with_interval mutant_fraction;           // as a fraction, not a percentage
    // A progenitor seen in every well of every run beside a mutant that was seen: the likelihood
    // rises towards a fraction of 0 without reaching a maximum, so the fraction is not estimable
    // (no estimate) and its interval [0, upper] is the one-sided upper bound.
    bool mutant_fraction_bound_only = false;
    std::vector<finding> warnings; // worded by results/finding.cpp
};

// level in [MIN_LEVEL, MAX_LEVEL]: the coverage of every interval. Refused: a level outside that
// range, or counts that make no model (make_subject_model).
outcome<likelihood_results> analyse_likelihood(const data_set &data, double level = DEFAULT_LEVEL);

// The interval solves of the analysis (profile.hpp). A test hands analyse_likelihood one that
// fails, to see a failed solve reported as a missing end rather than a number.
struct interval_solvers {
    interval (*rate)(const subject_model &, std::size_t, const critical_values &) = rate_interval;
    interval (*total)(const subject_model &, const critical_values &,
                      profile_workspace &) = total_interval;
    interval (*fraction)(const subject_model &, const critical_values &,
                         profile_workspace &) = fraction_interval;
};
outcome<likelihood_results> analyse_likelihood(const data_set &data, double level,
                                               const interval_solvers &solvers);

} // namespace mutfreq::inference
