// The integer count table seen_count: making it, printing it, and trimming the data set for
// estimation.
#pragma once

#include <cstdint>
#include <optional>

#include "state/analysis_state.hpp"

namespace mutfreq {

// `count` rows of n_runs counts each (n_runs must be set); an empty table when count <= 0; nothing
// when the rows cannot be made (memory runs out, or n_runs is no count of runs).
std::optional<count_table> alloc_count_table(std::int32_t count);

// Like alloc_count_table, but ends the process with a message when memory runs out.
count_table require_count_table(std::int32_t count);

// One line per run: the run's count for each allele, each followed by a tab.
void print_count_table();

// Drops the alleles that were never seen and are no progenitor, turns the progenitor sizes into
// allele indices, doubles every ge, and builds the real tables seen and unseen. Runs once per
// analysis. Refuses a data set that does not fit the real tables.
void trim_alleles();

} // namespace mutfreq
