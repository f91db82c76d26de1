// The engine's entry point for callers other than the classic dialogue: analyse one data set with a
// given seed and number of bootstrap replicates and get the whole analysis record back. Nothing is
// printed; a fatal condition of the estimation or the bootstrap is thrown as analysis_error. Every
// piece of state lives in the call, so different data sets may be analysed on several threads at
// once.
#pragma once

#include <cstdint>

#include "state/analysis_state.hpp"
#include "state/data_set.hpp"

namespace mutfreq {

// seed: the value the classic program takes from its processor-clock reading (the same seed gives
// the same bits as the classic program with that reading). replicates: the number of bootstrap
// replicates and the divisor of their moments (the classic program uses BOOTSTRAP_REPLICATES).
analysis_record analyse_data_set(const data_set &data, std::int32_t seed, int replicates);

} // namespace mutfreq
