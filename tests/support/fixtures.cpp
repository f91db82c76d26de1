/*
 * Supplies the example data set and copies a positional fixture into a data_set member by member,
 * checking nothing, so counts that contradict each other pass through.
 */
#include "support/fixtures.hpp"

namespace mutfreq::test {

fixture_data example_data_set() {
    return {{0.75, 0.75, 0.75},
            {120, 120, 88},
            {88, 94, 98},
            {94, 98},
            {{3, 5, 3}, {66, 60, 63}, {88, 55, 88}}};
}

data_set as_data_set(const fixture_data &data) {
    data_set set;
    set.allele_size = data.sizes;
    set.progenitor = data.progenitors;
    set.ge = data.ge;
    set.wells = data.wells;
    set.seen_count = data.seen;
    return set;
}

} // namespace mutfreq::test
