// Small data sets written positionally, and the analysis records made from them, for tests of
// single routines.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "classic/engine/analysis_state.hpp"
#include "state/data_set.hpp"

namespace mutfreq::test {

// A data set in the order the tests write it: runs first.
struct fixture_data {
    std::vector<double> ge;                      // as entered
    std::vector<std::int32_t> wells;             // per run
    std::vector<std::int32_t> sizes;             // per allele
    std::array<std::int32_t, 2> progenitors;     // sizes
    std::vector<std::vector<std::int32_t>> seen; // [allele][run]
};

// The built-in example: 3 runs of ge 0.75 with 120, 120, 88 wells; alleles 88, 94, 98.
fixture_data example_data_set();

// The data set a reader would make of it.
data_set as_data_set(const fixture_data &data);

// The trimmed record with its real tables, as the analysis starts from it (with the classic number
// of bootstrap replicates), without the data set's validation, so that a test can hand the
// routines what a reader would refuse.
analysis_record trimmed(const fixture_data &data);

} // namespace mutfreq::test
