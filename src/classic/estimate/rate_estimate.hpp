// Per-allele Poisson rate: moment start value, maximum-likelihood rate, and its variance.
//
// The moment estimate averages -ln(unseen fraction) / ge over runs. The maximum-likelihood rate is
// the zero of the score of the well likelihood, found by the bracketing step search on [0, 1e10];
// the variance is the inverse observed information -1/curvature at that rate (0 when the curvature
// is not negative). ge is the model's ge (analysis_record::model_ge), one entry per run.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "classic/engine/analysis_state.hpp"
#include "classic/numeric/step_search.hpp"

namespace mutfreq {

// The logarithms of the unseen fractions, remembered by the bit pattern of the fraction. Over the
// bootstrap the fractions take few distinct values (a count of unseen wells over a run's wells), so
// nearly every logarithm is found here; what is found is what std::log returned for the same
// argument. Direct-mapped: a slot holds the last argument that fell on it. A value-initialised memo
// is empty.
struct fraction_log_memo {
    struct slot {
        bool used;
        std::uint64_t argument;
        double value;
    };
    std::array<slot, 1024> slots;
};

// What the rate solves of one analysis keep between calls: the step search (with its zero finder)
// and the logarithm memo. One per analysis; value-initialised before the first use.
struct rate_workspace {
    step_search_state search;
    fraction_log_memo logs;
};

// The model's ge of the record's runs.
inline std::span<const double> model_ge_of(const analysis_record &record) {
    return {record.model_ge.data(), static_cast<std::size_t>(record.n_runs)};
}

// Raises analysis_error "seen[x]+unseen[x]==0" for a run without wells.
double moment_estimate(std::span<const double> ge, std::span<const double> seen_row,
                       std::span<const double> unseen_row, fraction_log_memo &logs);

// The end of a rate solve: the rate, and the search's status (solved: a zero of the score was
// found; no_zero: none was, and the rate is only the abscissa where the search stopped).
struct rate_solution {
    double rate;
    solver_status status;
};

// Sets prob_floor to 1e-100 and solves the score for zero from `start`.
rate_solution ml_estimate(std::span<const double> ge, std::span<const double> seen_row,
                          std::span<const double> unseen_row, double start, double &prob_floor,
                          step_search_state &search);

// Fills lambda0, lambda and lambda_var of one slot (OBSERVED or REPLICATE) for alleles
// 0 .. n_alleles - 1 of the record, from the given tables (the observed ones or a replicate's).
// Raises analysis_error naming the allele when a solve finds no zero of the score or a rate that
// is not finite.
void estimate_allele_rates(analysis_record &record, rate_workspace &work, int slot,
                           const real_table &seen_table, const real_table &unseen_table,
                           std::array<double, TABLE_DIM> &lambda0,
                           std::array<double, TABLE_DIM> &lambda,
                           std::array<double, TABLE_DIM> &lambda_var);

} // namespace mutfreq
