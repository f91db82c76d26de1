// The analysis record: everything one analysis of one data set reads and writes.
//
// A value that its caller owns (the classic program holds one; analyse_data_set makes one and
// returns it) and passes by reference to the routines that read and write it: the trimmed data set,
// the real-valued count tables, every estimate in two slots (the entered data and the current
// bootstrap replicate), the bootstrap accumulators and the probability floor. A value-initialised
// record is all zero, which is what an analysis starts from. Nothing here is shared between
// analyses, so different records may be worked on by different threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "state/data_set.hpp"
#include "support/limits.hpp"

namespace mutfreq {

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

struct analysis_record {
    // The data set after trimming: the alleles that were seen in some well or are a progenitor, in
    // the order entered, with their counts; the runs as entered.
    std::int32_t n_runs;
    std::int32_t n_alleles;
    std::vector<double> ge;                       // expected genome equivalents per run, as entered
    std::vector<std::int32_t> wells;              // wells per run, as entered
    std::vector<std::int32_t> allele_size;        // label of each kept allele
    std::array<std::int32_t, 2> progenitor;       // sizes, as entered
    std::array<std::int32_t, 2> progenitor_index; // the progenitors' indices among the kept alleles
    count_table seen_count;                       // seen_count[allele][run], kept alleles

    // The ge of each run as the rate model uses it: 2 ge, since every rate is measured in copies
    // per doubled genome equivalent. Entries 0 .. n_runs - 1; the reports print ge itself.
    std::array<double, TABLE_DIM> model_ge;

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

    // The number of bootstrap replicates and the divisor of their moments.
    std::int32_t bootstrap_replicates;

    // Smallest probability the estimation lets through; 1e-100 once the first rate solve has run.
    double prob_floor;
};

} // namespace mutfreq
