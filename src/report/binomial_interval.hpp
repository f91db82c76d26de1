// Interval of a binomial proportion, for the fraction of wells in which an allele was seen.
//
// Wilson's score interval (E. B. Wilson 1927, "Probable inference, the law of succession, and
// statistical inference", J. Am. Stat. Assoc. 22:209-212): the proportions p whose score test
// |k - n p| / sqrt(n p (1 - p)) <= z does not reject, z the normal quantile of (1 + level) / 2.
// Its coverage stays close to the nominal level for small n and near 0 and 1, and it has positive
// width where every or no well was positive (Brown, Cai & DasGupta 2001, Statistical Science
// 16:101-133), which is where the plain Wald interval collapses to a point.
#pragma once

#include "support/interval.hpp"

namespace mutfreq {

// The normal quantile z of (1 + level) / 2, for level in (0, 1).
double two_sided_normal_quantile(double level);

// Wilson's interval of k positives out of n > 0 at the two-sided normal quantile z > 0; both ends
// numbers within [0, 1].
interval wilson_interval(int k, int n, double z);

} // namespace mutfreq
