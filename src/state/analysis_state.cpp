/*
 * Defines the shared analysis record, its numbers zero and its vectors empty.
 */
#include "state/analysis_state.hpp"

namespace mutfreq {

analysis_record analysis_state{};

} // namespace mutfreq
