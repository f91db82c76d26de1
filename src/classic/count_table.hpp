// The integer count table seen_count of a data set: making it and printing it.
#pragma once

#include <cstdint>
#include <optional>

#include "state/data_set.hpp"

namespace mutfreq {

// `alleles` rows of `runs` counts each; an empty table when alleles <= 0; nothing when the rows
// cannot be made (memory runs out, or runs is no count of runs).
std::optional<count_table> alloc_count_table(std::int32_t alleles, std::int32_t runs);

// Like alloc_count_table, but ends the process with a message when memory runs out.
count_table require_count_table(std::int32_t alleles, std::int32_t runs);

// One line per run (the first `runs`): the run's count for each allele, each followed by a tab.
void print_count_table(const count_table &table, std::int32_t runs);

} // namespace mutfreq
