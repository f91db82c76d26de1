// Preparing a data set for estimation, step by step: which alleles are kept, whether they fit the
// tables, where the progenitors are among them, and the record's tables built from them.
//
// An allele is kept when it was seen in some well or is a progenitor: an allele never seen adds
// nothing to the likelihood of the others, but a progenitor's rate is needed for the mutant
// fraction even when it is 0.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "classic/engine/analysis_state.hpp"
#include "state/data_set.hpp"

namespace mutfreq {

// Indices of the kept alleles, in the order entered. Counts are summed in 64 bits.
std::vector<int> kept_alleles(const data_set &data);

// Raises analysis_error when the runs or the kept alleles do not fit the real tables (MAX_RUNS,
// MAX_KEPT_ALLELES).
void check_capacity(std::int32_t runs, std::int32_t kept);

// The index of each progenitor size among the sizes; raises analysis_error for a size not there.
std::array<std::int32_t, 2> progenitor_indices(const std::vector<std::int32_t> &sizes,
                                               const std::array<std::int32_t, 2> &progenitor);

// The record's data fields from the data set and its kept alleles: sizes, counts, runs as entered,
// progenitor sizes and indices.
void take_kept_data(analysis_record &record, const data_set &data, const std::vector<int> &kept);

// model_ge = 2 ge for every run.
void form_model_ge(analysis_record &record);

// seen = the kept counts, unseen = wells - seen, for every used cell.
void fill_real_tables(analysis_record &record);

// Every step above: a value-initialised record holding the trimmed data set and its real tables.
analysis_record trimmed_record(const data_set &data);

} // namespace mutfreq
