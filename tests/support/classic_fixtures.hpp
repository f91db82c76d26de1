// The classic engine's analysis records made from the fixtures' data sets, for tests of its
// single routines.
#pragma once

#include "classic/engine/analysis_state.hpp"
#include "support/fixtures.hpp"

namespace mutfreq::test {

// The trimmed record with its real tables, as the analysis starts from it (with the classic number
// of bootstrap replicates), without the data set's validation, so that a test can hand the
// routines what a reader would refuse.
analysis_record trimmed(const fixture_data &data);

} // namespace mutfreq::test
