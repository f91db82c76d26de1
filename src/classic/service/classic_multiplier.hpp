// The normal multiplier of the classic bootstrap intervals (estimate ± z SE) at any level.
#pragma once

namespace mutfreq::inference {

// CLASSIC_Z_975 at DEFAULT_LEVEL, so that the intervals at 95% are the ones the classic program
// prints, and the normal quantile of (1 + level) / 2 at any other level.
double classic_multiplier(double level);

} // namespace mutfreq::inference
