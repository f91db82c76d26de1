/*
 * Turns an interval's level into its two-sided normal multiplier.
 */
#include "support/classic_constants.hpp"

#include <boost/math/distributions/normal.hpp>

namespace mutfreq {

double classic_multiplier(double level) {
    if (level == DEFAULT_LEVEL) {
        return CLASSIC_Z_975;
    }
    // Level 0.9 leaves 0.05 in each tail: the 0.95 point.
    return boost::math::quantile(boost::math::normal_distribution<double>(), (1 + level) / 2);
}

} // namespace mutfreq
