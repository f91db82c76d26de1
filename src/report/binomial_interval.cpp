#include "report/binomial_interval.hpp"

#include <algorithm>
#include <cmath>

#include <boost/math/distributions/normal.hpp>

namespace mutfreq {

double two_sided_normal_quantile(double level) {
    const boost::math::normal standard;
    return boost::math::quantile(standard, 0.5 + 0.5 * level);
}

interval wilson_interval(int k, int n, double z) {
    const double trials = n;
    const double z2 = z * z;
    const double centre = (k + 0.5 * z2) / (trials + z2);
    const double half =
        z / (trials + z2) * std::sqrt(static_cast<double>(k) * (n - k) / trials + 0.25 * z2);
    // At k = 0 and k = n one end is exactly 0 or 1; rounding must not push it past.
    const double lower = k == 0 ? 0.0 : std::clamp(centre - half, 0.0, 1.0);
    const double upper = k == n ? 1.0 : std::clamp(centre + half, 0.0, 1.0);
    return interval::of(lower, upper);
}

} // namespace mutfreq
