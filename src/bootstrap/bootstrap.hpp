// Parametric bootstrap of the whole estimation: every cell's seen count is redrawn from the
// binomial distribution with the cell's observed seen fraction, 1000 times, and the moments of the
// replicate estimates give bootstrap means, variances and standard errors in slot REPLICATE.
#pragma once

namespace mutfreq {

inline constexpr int BOOTSTRAP_REPLICATES = 1000;

// The whole bootstrap with its progress output.
void run_bootstrap();

// seen_prob = seen / (unseen + seen) for every used cell, printing one dot per cell.
void build_seen_prob();

// Adds the estimates now in slot REPLICATE, and their squares, to the accumulators.
void accumulate_replicate();

// Replaces slot REPLICATE of the summarised statistics by their bootstrap moments.
void summarise_bootstrap();

} // namespace mutfreq
