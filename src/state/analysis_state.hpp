// The one process-wide analysis record.
//
// Every routine of the analysis reads and writes the fields of `analysis_state` in place: the data
// set as entered, the real-valued count tables, every estimate in two slots (the entered data and
// the current bootstrap replicate), the bootstrap accumulators, the two words of the uniform
// generator and the probability floor. One process runs one analysis, so nothing here is ever
// reset; the record is all zero when the process starts.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace mutfreq {

// Capacity for alleles and for runs in every real table and every per-allele vector.
inline constexpr int TABLE_DIM = 50;
// Slot of every two-slot field holding the estimates from the entered data.
inline constexpr int OBSERVED = 0;
// Slot holding the current bootstrap replicate and, after the summary, the bootstrap results.
inline constexpr int REPLICATE = 1;

// Real table indexed [allele][run].
using real_table = std::array<std::array<double, TABLE_DIM>, TABLE_DIM>;
// Per-allele vector indexed [slot][allele].
using allele_vector = std::array<std::array<double, TABLE_DIM>, 2>;
// Two-slot scalar indexed [slot].
using slot_scalar = std::array<double, 2>;
// Integer count table: one row of `n_runs` counts per allele, allele-major.
using count_table = std::vector<std::vector<std::int32_t>>;

struct analysis_record {
    // Data set, sized by the data.
    std::int32_t n_runs;
    std::int32_t n_alleles;
    std::vector<double> ge;                 // genome equivalents per run (doubled by trimming)
    std::vector<std::int32_t> replicates;   // wells per run
    std::vector<std::int32_t> allele_size;  // label of each allele
    std::array<std::int32_t, 2> progenitor; // sizes as entered; allele indices after trimming
    count_table seen_count;                 // seen_count[allele][run]

    // Real count tables; only cells [a][r] with a < n_alleles and r < n_runs are ever written.
    real_table seen;
    real_table unseen;
    real_table seen_prob;
    real_table boot_seen;
    real_table boot_unseen;

    // Per-allele estimates.
    allele_vector lambda0;
    allele_vector lambda;
    allele_vector lambda_var;
    allele_vector lambda_se;
    allele_vector prop;
    allele_vector prop_var;
    allele_vector prop_se;
    allele_vector prop_asin;
    allele_vector prop_asin_var;
    allele_vector prop_asin_se;

    // Scalar estimates.
    slot_scalar total_lambda;
    slot_scalar total_var;
    slot_scalar total_se;
    slot_scalar mf;
    slot_scalar mf_var;
    slot_scalar mf_se;
    slot_scalar mf_asin;
    slot_scalar mf_asin_var;
    slot_scalar mf_asin_se;

    // Bootstrap accumulators; only slot REPLICATE is used.
    allele_vector sum_lambda;
    allele_vector sumsq_lambda;
    allele_vector sum_prop;
    allele_vector sumsq_prop;
    allele_vector sum_prop_asin;
    allele_vector sumsq_prop_asin;
    slot_scalar sum_total;
    slot_scalar sumsq_total;
    slot_scalar sum_mf;
    slot_scalar sumsq_mf;
    slot_scalar sum_mf_asin;
    slot_scalar sumsq_mf_asin;

    // Uniform generator state.
    std::int32_t rng_seed1;
    std::int32_t rng_seed2;

    // Smallest probability the estimation lets through; 1e-100 once the first rate solve has run.
    double prob_floor;
};

// Value-initialised, so every field is zero and every array empty at start.
extern analysis_record analysis_state;

} // namespace mutfreq
