// The classic analysis's interval of the mutant fraction, for the simulations of a plan.
//
// The classic mutant frequency is m = asin(fraction) with the bootstrap standard error u of m; its
// interval is m -+ z u on the arcsine scale. As an interval of the fraction its ends are clamped to
// [0, pi/2], the range of asin over fractions, and taken back with sin (monotone there).
//
// Where no mutant allele is seen the classic estimate is 0 and every replicate is 0 too, so the
// interval would be the single point 0; as `analyse` does, such a data set has no classic
// interval, nor has one whose bootstrap SE is 0.
#pragma once

#include <cstdint>
#include <optional>

#include "state/data_set.hpp"
#include "classic/engine/classic_constants.hpp"
#include "support/interval.hpp"

namespace mutfreq::plan {

// The classic program's normal multiplier of its 95% interval.
inline constexpr double CLASSIC_Z_95 = CLASSIC_Z_975;

// The classic analysis with `replicates` bootstrap replicates from `seed`: an interval with both
// ends numbers; nothing where the engine refuses the data set or fails, gives no number, or the
// interval would have no width. Thread-safe.
std::optional<interval> classic_fraction_interval(const data_set &data, std::int32_t seed,
                                                  int replicates, double z);

} // namespace mutfreq::plan
