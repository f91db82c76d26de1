// Stand-in until the engine's analyse_data_set is on this branch: no classic interval.
#include "plan/classic_interval.hpp"

namespace mutfreq::plan {

std::optional<fraction_interval_ends> classic_fraction_interval(const data_set &, std::int32_t, int,
                                                                double) {
    return std::nullopt;
}

} // namespace mutfreq::plan
