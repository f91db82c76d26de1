// Reading a data set from standard input: the unprompted batch record of modes '4' and '7', and
// the interactive dialogue of mode '3'. Both refuse what the data set's checks refuse, as soon as
// the value is read (the batch record with a message and exit code 1; the dialogue asks again
// where it can).
//
// Batch record, whitespace-separated, in this order: n_runs, n_alleles, the n_alleles sizes, the
// two progenitor sizes, then per run: ge, wells, and the seen count of each allele.
#pragma once

#include "state/data_set.hpp"

namespace mutfreq {

// Reads one batch record; prints nothing unless the record is refused.
data_set read_batch_data();

// Holds the dialogue, prints the count table and asks for confirmation.
data_set enter_data_interactive();

} // namespace mutfreq
