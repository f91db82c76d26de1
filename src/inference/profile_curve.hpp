// The profile deviance of the mutant fraction sampled as a curve, for a plot of the profile: the
// deviance D(phi) of profile.hpp at evenly spaced fractions from 0 out to where it passes a given
// height, with the estimate (D = 0) and both ends of the likelihood interval (D at its critical
// value) among the samples, so that a curve drawn through them touches its minimum and crosses the
// threshold exactly where the interval ends.
#pragma once

#include <vector>

#include "inference/likelihood_analysis.hpp"
#include "state/data_set.hpp"

namespace mutfreq::inference {

struct profile_point {
    double fraction;
    double deviance; // >= 0
};

// Enough points for a smooth curve across a plot's width; each costs a constrained maximum of the
// likelihood, some 20 microseconds.
inline constexpr int PROFILE_SAMPLES = 64;

// PROFILE_SAMPLES + 1 evenly spaced fractions from 0 to `right`, the estimate and both interval
// ends, in increasing fraction, each with its deviance; a fraction whose deviance is not finite is
// left out (an edge of [0, 1] away from the estimate, where D is infinite). `right` is reached by
// stepping out from the interval's upper end, doubling the distance from the estimate, until the
// deviance is at least `top` or the fraction reaches 1. `likelihood` is the analysis of `data`.
// Empty where the analysis failed, the fraction has no estimate or its interval has an unknown
// end.
std::vector<profile_point>
sample_fraction_profile(const data_set &data, const likelihood_results &likelihood, double top);

} // namespace mutfreq::inference
