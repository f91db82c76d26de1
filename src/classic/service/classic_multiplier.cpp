/*
 * Gives the normal multiplier for a coverage level; the comparison is exact, so a level merely
 * close to DEFAULT_LEVEL takes the computed quantile.
 */
#include "classic/service/classic_multiplier.hpp"

#include <boost/math/distributions/normal.hpp>

#include "classic/engine/classic_constants.hpp"

namespace mutfreq::inference {

double classic_multiplier(double level) {
    if (level == DEFAULT_LEVEL) {
        return CLASSIC_Z_975;
    }
    return boost::math::quantile(boost::math::normal_distribution<double>(), (1 + level) / 2);
}

} // namespace mutfreq::inference
