/*
 * Divides the distance between two frequencies by their combined standard error and takes the
 * significance from the normal distribution.
 */
#include "inference/z_test.hpp"

#include <cmath>

#include "classic/service/classic_service.hpp"

namespace mutfreq {

z_comparison compare_two_frequencies(double f1, double f2, double s1, double s2) {
    z_comparison result{};
    // The minus sign keeps z at or below 0, whichever frequency is larger.
    result.z = -std::fabs(f1 - f2) / std::sqrt(s1 * s1 + s2 * s2);
    double upper = 0;
    classic::normal_cdf(result.z, result.significance, upper);
    return result;
}

z_comparison compare_two_frequencies_scaled(double f1, double f2, double s1, double s2) {
    z_comparison result{};
    const double difference = std::fabs(0.5 * f1 - 0.5 * f2);
    result.z = -(difference / std::hypot(0.5 * s1, 0.5 * s2));
    double upper = 0;
    classic::normal_cdf(result.z, result.significance, upper);
    return result;
}

} // namespace mutfreq
