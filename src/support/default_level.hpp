// The level of the classic program's intervals, 95%, and the default level of every interval the
// command line, the plan and the report give.
#pragma once

namespace mutfreq {

inline constexpr double DEFAULT_LEVEL = 0.95;

} // namespace mutfreq
