#include "inference/profile_curve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "inference/profile.hpp"

namespace mutfreq::inference {
namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
// The first step out from the estimate when the interval's upper end coincides with it.
constexpr double MIN_STEP = 1e-6;
// Doublings of the step before giving up on reaching `top`: 2^60 times MIN_STEP passes 1.
constexpr int MAX_DOUBLINGS = 60;

} // namespace

std::vector<profile_point>
sample_fraction_profile(const data_set &data, const likelihood_results &likelihood, double top) {
    std::vector<profile_point> curve;
    const auto &estimate = likelihood.mutant_fraction.estimate;
    if (!estimate || !std::isfinite(*estimate) ||
        !likelihood.mutant_fraction.likelihood_interval.known()) {
        return curve;
    }
    const outcome<subject_model> model = make_subject_model(data);
    if (!model) {
        return curve;
    }
    profile_workspace work;
    const auto deviance = [&](double phi) {
        if (phi <= 0 || phi >= 1) {
            // The edges themselves: the deviance is 0 at an estimate there and is not drawn
            // otherwise (it is infinite where a mutant, or a progenitor, was seen).
            return phi == *estimate ? 0.0 : NOT_A_NUMBER;
        }
        return fraction_deviance(*model, phi, 1 - phi, work);
    };

    const double lower = likelihood.mutant_fraction.likelihood_interval.lower.extended();
    const double upper = likelihood.mutant_fraction.likelihood_interval.upper.extended();
    double right = std::min(upper, 1.0);
    double step = std::max(right - *estimate, MIN_STEP);
    for (int i = 0; i < MAX_DOUBLINGS && right < 1; ++i) {
        const double d = deviance(right);
        if (!(d < top)) {
            break;
        }
        right = std::min(*estimate + 2 * step, 1.0);
        step *= 2;
    }

    std::vector<double> at;
    for (int k = 0; k <= PROFILE_SAMPLES; ++k) {
        at.push_back(right * k / PROFILE_SAMPLES);
    }
    at.push_back(*estimate);
    at.push_back(lower);
    if (upper <= right) {
        at.push_back(upper);
    }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    for (const double phi : at) {
        const double d = deviance(phi);
        if (std::isfinite(d)) {
            curve.push_back({phi, std::max(d, 0.0)});
        }
    }
    return curve;
}

} // namespace mutfreq::inference
