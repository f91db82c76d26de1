// Binomial variates, and the redrawing of every well count of a bootstrap replicate.
//
// For a mean n p below 30 (p = min(pp, 1 - pp)) the count is found by sequential inversion; from 30
// on by the BTPE rejection method of V. Kachitvichyanukul and B. W. Schmeiser, "Binomial random
// variate generation", Comm. ACM 31 (1988): triangle, parallelogram and exponential tails, with a
// squeeze and a final test by Stirling's formula. A count for pp > 0.5 is drawn for 1 - pp and
// mirrored. Uniform deviates come from uniform_deviate(). binomial_deviate keeps nothing between
// calls. resample_counts keeps, per cell and for as long as the cell's wells and probability stay
// the same bit for bit, what depends on them alone: the set-up, the inversion table of bounds
// (inversion_table.hpp) and the rejection method's explicit ratios near the mode; its counts and
// the deviates it takes are those of binomial_deviate cell by cell.
#pragma once

#include <cstdint>

namespace mutfreq {

// A count in 0 .. n. Ends the process on pp < 0, pp > 1 or n < 0 (tested in that order).
std::int32_t binomial_deviate(std::int32_t n, double pp);

// Redraws boot_seen and boot_unseen from seen_prob and replicates, runs outer and alleles inner.
void resample_counts();

} // namespace mutfreq
