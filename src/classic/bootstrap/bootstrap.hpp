// Parametric bootstrap of the whole estimation: every cell's seen count is redrawn from the
// binomial distribution with the cell's observed seen fraction, bootstrap_replicates times, and the
// moments of the replicate estimates give bootstrap means, variances and standard errors in slot
// REPLICATE.
#pragma once

#include "classic/bootstrap/binomial.hpp"
#include "classic/bootstrap/uniform.hpp"
#include "classic/engine/analysis_state.hpp"
#include "classic/estimate/rate_estimate.hpp"

namespace mutfreq {

// The number of replicates of the classic program, and so the divisor of its moments.
inline constexpr int BOOTSTRAP_REPLICATES = 1000;

// seen_prob = seen / (unseen + seen) for every used cell.
void build_seen_prob(analysis_record &record);

// The record's bootstrap_replicates replicates (redraw, estimates in slot REPLICATE, accumulation),
// then the summary. seen_prob must be built and slot OBSERVED estimated. Raises analysis_error from
// the draws or the rate solves of a replicate.
void run_bootstrap(analysis_record &record, rate_workspace &rates, resample_cache &cells,
                   uniform_state &generator);

// Adds the estimates now in slot REPLICATE, and their squares, to the accumulators.
void accumulate_replicate(analysis_record &record);

// Replaces slot REPLICATE of the summarised statistics by their bootstrap moments.
void summarise_bootstrap(analysis_record &record);

} // namespace mutfreq
