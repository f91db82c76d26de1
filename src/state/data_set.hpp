// The data set of one subject as a reader produces it: allele sizes, the two progenitor sizes,
// the runs (ge as entered, wells) and the integer count table. A value: the readers (batch record,
// dialogue, built-in example, the table files of the command line) make it, the engine reads it
// and never changes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mutfreq {

// Integer count table: one row of counts per allele (one count per run), allele-major.
using count_table = std::vector<std::vector<std::int32_t>>;

struct data_set {
    std::string subject;                    // the subject's name; empty where the input has none
    std::vector<std::int32_t> allele_size;  // label of each allele, in the order entered
    std::array<std::int32_t, 2> progenitor; // sizes; the same size twice for a homozygous subject
    std::vector<double> ge;                 // expected genome equivalents per run, as entered
    std::vector<std::int32_t> wells;        // wells per run
    count_table seen_count;                 // seen_count[allele][run]: wells in which it was seen
};

} // namespace mutfreq
