/*
 * Builds an interval from one seeded analysis of the data: centre plus and minus z standard errors
 * on the arcsine scale, mapped back by sine.
 */
#include "plan/classic_interval.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/analysis.hpp"
#include "support/analysis_error.hpp"

namespace mutfreq::plan {

std::optional<fraction_interval_ends>
classic_fraction_interval(const data_set &data, std::int32_t seed, int replicates, double z) {
    double m = 0;
    double u = 0;
    try {
        const analysis_record record = analyse_data_set(data, seed, replicates);
        m = record.mf_asin[OBSERVED];
        u = record.mf_asin_se[REPLICATE];
    } catch (const analysis_error &) {
        return std::nullopt;
    }
    if (!(std::isfinite(m) && std::isfinite(u))) {
        return std::nullopt;
    }
    // Sine rises throughout [0, pi/2], so clamping keeps the ends ordered and within 0 to 1: m =
    // 0.1, u = 0.1, z = 2 gives a lower end of 0, not sin(-0.1).
    const double half_pi = std::numbers::pi / 2;
    return fraction_interval_ends{std::sin(std::clamp(m - z * u, 0.0, half_pi)),
                                  std::sin(std::clamp(m + z * u, 0.0, half_pi))};
}

} // namespace mutfreq::plan
