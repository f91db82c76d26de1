/*
 * Carries a positional fixture through as_data_set into the classic engine's trimmed record, then
 * overwrites that record's replicate count.
 */
#include "support/classic_fixtures.hpp"

#include "classic/bootstrap/bootstrap.hpp"
#include "classic/engine/trim.hpp"

namespace mutfreq::test {

analysis_record trimmed(const fixture_data &data) {
    analysis_record record = trimmed_record(as_data_set(data));
    record.bootstrap_replicates = BOOTSTRAP_REPLICATES;
    return record;
}

} // namespace mutfreq::test
