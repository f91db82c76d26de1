// Reading a data set into the analysis state: the unprompted batch record of modes '4' and '7', and
// the interactive dialogue of mode '3'.
//
// Batch record, whitespace-separated, in this order: n_runs, n_alleles, the n_alleles sizes, the
// two progenitor sizes, then per run: ge, wells, and the seen count of each allele.
#pragma once

namespace mutfreq {

// Reads one batch record; prints nothing unless the record is refused.
void read_batch_data();

// Holds the dialogue, prints the count table, asks for confirmation and ends by trimming.
void enter_data_interactive();

} // namespace mutfreq
