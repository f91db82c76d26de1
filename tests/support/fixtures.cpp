#include "support/fixtures.hpp"

#include "classic/bootstrap/bootstrap.hpp"
#include "classic/engine/trim.hpp"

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

analysis_record trimmed(const fixture_data &data) {
    analysis_record record = trimmed_record(as_data_set(data));
    record.bootstrap_replicates = BOOTSTRAP_REPLICATES;
    return record;
}

} // namespace mutfreq::test
