// Small data sets written positionally, for tests of single routines (the classic engine's
// records made from them: support/classic_fixtures.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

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

} // namespace mutfreq::test
