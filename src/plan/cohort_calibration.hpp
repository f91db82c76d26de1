// Parametric-bootstrap calibration of a likelihood-ratio test of the cohort model of the mutant
// fraction (inference/cohort_model.hpp), for cohorts too small for the chi-square reference: with
// 20 subjects and a random intercept the chi-square test of a factor rejects about twice as often
// as its level (bench/model_study.cpp).
//
// The method is the parametric bootstrap of the statistic under the null hypothesis (Davison &
// Hinkley 1997, Bootstrap Methods and their Application, sec. 4.2), as `compare` calibrates its
// test (inference/fraction_comparison.hpp): the model without the term tested (for sigma, the
// fixed-effects model) is fitted to the cohort, giving beta_0 and sigma_0; B cohorts of the same
// subjects, designs and groups are drawn from that fit, each refitted with the term, and the
// observed statistic T is ranked among the B draws' T*:
//     p = (1 + #{T* >= T}) / (B + 1),
// with Monte Carlo standard error sqrt(p (1 - p) / B) (Davison & Hinkley's eq. 4.11).
//
// Drawing a cohort from the null fit. Group g draws z_g ~ N(0, 1) by the Box-Muller transform from
// its own stream (std::mt19937_64 seeded through std::seed_seq with (seed, draw, group,
// CALIBRATION_STREAM)); subject i gets the fraction phi_i = logit^-1(x_0i' beta_0 + sigma_0 z_g)
// and every allele of its model (inference/profile.hpp) the rate of the constrained maximum of
// its own likelihood at phi_i: the nuisance rates at their profile values, as `compare` draws its
// null data. Its wells are then drawn run by run from the single-hit model, 1 - exp(-rate 2 ge)
// per well, from a stream of its own (seed, draw, subject, allele and run), so the p-value is the
// same bits for any number of threads. A drawn subject whose figure is not estimable is left out
// of that draw's fit; a draw whose fit fails is not counted (its count is reported).
//
// Only the mutant fraction's model is calibrated (the figure the study shows out of size).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inference/cohort_model.hpp"
#include "state/data_set.hpp"

namespace mutfreq::plan {

// 199 draws: p on a grid of 1/200, its Monte Carlo SE 0.015 at p = 0.05; 199 + 1 = 200 keeps
// alpha (B + 1) whole at 0.05 and 0.01.
inline constexpr int DEFAULT_CALIBRATION_DRAWS = 199;

struct cohort_calibration_settings {
    int draws = DEFAULT_CALIBRATION_DRAWS;
    std::uint32_t seed = 0;
    int threads = 1;               // draws at once; the same p for any number
    inference::cohort_options fit; // of every fit (its threads are the fits' own)
};

struct calibrated_test {
    std::string term;
    double lr_statistic = 0; // observed
    int draws = 0;           // counted: draws whose fit succeeded
    int failed = 0;          // draws whose fit failed
    double p = 1;
    double p_mc_error = 0;
};

// The calibrated test of `term` (a term of design.terms, or "sigma") for the subjects whose data
// sets and profiles are given (one each, in the design's row order) and their fit by fit_cohort;
// nothing where the fit holds no such test or its null fit fails.
std::optional<calibrated_test>
calibrate_cohort_test(const std::vector<data_set> &subjects,
                      const std::vector<inference::subject_profile> &profiles,
                      const inference::cohort_design &design, const inference::cohort_fit &fit,
                      const std::string &term, const cohort_calibration_settings &settings);

} // namespace mutfreq::plan
