// Constants of the classic program's figures: its normal multiplier and the way back from the
// arcsine scale. Its level, 95%, is DEFAULT_LEVEL (support/default_level.hpp).
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mutfreq {

// The 97.5% point of the standard normal distribution to the six decimals the classic program
// uses: its bootstrap intervals are estimate ± 1.959964 SE.
inline constexpr double CLASSIC_Z_975 = 1.959964;

// An end of the classic interval of the mutant fraction from its end on the arcsine scale,
// asin(fraction) -+ z SE: clamped to [0, pi/2], the range of asin over fractions, and taken back
// with sin, which is monotone there.
inline double classic_fraction_end(double asin_end) {
    return std::sin(std::clamp(asin_end, 0.0, std::numbers::pi / 2));
}

} // namespace mutfreq
