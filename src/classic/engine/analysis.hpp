// The engine's entry points: analyse one data set with a given seed and number of bootstrap
// replicates and get the whole analysis record back, or run the same analysis step by step (the
// classic program does, to print its progress lines between the steps).
//
//   data set --prepare_analysis--> record (trimmed, real tables)
//            --estimate_observed--> slot OBSERVED
//            --build_seen_prob, run_bootstrap--> slot REPLICATE (bootstrap moments)
//
// Nothing is printed; every fatal condition of the data set, the estimation or the bootstrap is
// raised as analysis_error (its message and exit code those the classic program prints and ends
// with), std::bad_alloc when memory runs out. Every piece of state lives in the record and the
// workspace of the call, so different data sets may be analysed on several threads at once.
#pragma once

#include <cstdint>
#include <vector>

#include "classic/bootstrap/binomial.hpp"
#include "classic/bootstrap/uniform.hpp"
#include "classic/engine/analysis_state.hpp"
#include "classic/estimate/rate_estimate.hpp"
#include "state/data_set.hpp"

namespace mutfreq {

// seed: the value the classic program takes from its processor-clock reading (the same seed gives
// the same bits as the classic program with that reading). replicates: the number of bootstrap
// replicates and the divisor of their moments (the classic program uses BOOTSTRAP_REPLICATES).
analysis_record analyse_data_set(const data_set &data, std::int32_t seed, int replicates);

// What one analysis keeps between its steps besides the record: the rate solver's state and
// logarithm memo, the uniform generator, and the per-cell state of the bootstrap's draws.
struct analysis_workspace {
    rate_workspace rates{};
    uniform_state generator{};
    resample_cache cells;
};

// A workspace with its generator seeded from `seed`.
analysis_workspace make_analysis_workspace(std::int32_t seed);

// Validates the data set (raising analysis_error with "error: <problem>\n" for the first problem
// validate_data_set finds), refuses a number of replicates below 1, and returns the trimmed record
// with its real tables, ready for the estimates.
analysis_record prepare_analysis(const data_set &data, int replicates);

// Slot OBSERVED: the rates, shares, total and mutant fraction of the entered data.
void estimate_observed(analysis_record &record, analysis_workspace &work);

// The bootstrap: seen_prob, the replicates and their summary in slot REPLICATE.
void bootstrap_record(analysis_record &record, analysis_workspace &work);

// The kept alleles (indices) that were seen in every well of every run. The likelihood of such an
// allele rises without end with its rate, so its rate has no finite estimate: the number the
// search returns is where the score underflows to zero, and the total rate, the estimated ge and
// the mutant fraction made from it mean nothing.
std::vector<int> saturated_alleles(const analysis_record &record);

} // namespace mutfreq
