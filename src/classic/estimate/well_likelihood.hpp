// Score and curvature of the Poisson well likelihood of one allele.
//
// In a well of run k the number of copies of the allele is Poisson with mean x * ge_k, and the
// allele is seen when at least one copy is present. With seen_k and unseen_k wells per run,
//   L(x) = sum_k [ seen_k ln(P+_k) - unseen_k x ge_k ],   P+_k = 1 - exp(-x ge_k),
//   dL/dx   =  sum_k ge_k (seen_k r_k - unseen_k),         r_k = exp(-x ge_k) / P+_k,
//   d2L/dx2 = -sum_k ge_k^2 seen_k r_k / P+_k.
// P+_k is floored at `floor` (the analysis' prob_floor) so that r_k stays finite at x = 0. ge holds
// one entry per run (at most TABLE_DIM); only as many entries of each row are read.
#pragma once

#include <span>

namespace mutfreq {

inline constexpr int REQ_SCORE = 2;
inline constexpr int REQ_CURVATURE = 4;

// request is a bit set of REQ_SCORE and REQ_CURVATURE; an output not requested is not touched and
// may be null.
void well_likelihood(std::span<const double> ge, std::span<const double> seen_row,
                     std::span<const double> unseen_row, double floor, int request,
                     double *score_out, double *curvature_out, double x);

} // namespace mutfreq
