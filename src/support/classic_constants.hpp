// Constants of the classic program's figures, shared by its report and by every front end that
// gives the same figures.
#pragma once

namespace mutfreq {

// The 97.5% point of the standard normal distribution to the six decimals the classic program
// uses: its bootstrap intervals are estimate ± 1.959964 SE.
inline constexpr double CLASSIC_Z_975 = 1.959964;

} // namespace mutfreq
