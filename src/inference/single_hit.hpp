// The single-hit (Poisson) likelihood of one allele over the runs of a limiting-dilution
// experiment, and the one-dimensional solves every likelihood interval is built from.
//
// In a well of run k the copies of an allele are Poisson with mean m = rate * g_k, where g_k is
// twice the genome equivalents entered for the run (two alleles per genome); the allele is seen in
// a well when at least one copy is present. With s_k of n_k wells seen,
//   l(rate)   = sum_k [ s_k log(1 - e^(-m_k)) - (n_k - s_k) m_k ],
//   l'(rate)  = sum_k [ s_k g_k / expm1(m_k) - (n_k - s_k) g_k ],
//   l''(rate) = -sum_k s_k g_k^2 / (expm1(m_k) (1 - e^(-m_k))).
// l is concave and l' is decreasing and convex. l' falls from +infinity at 0 (or from -G when the
// allele was seen in no well, G = sum_k n_k g_k; l is then the line -G rate) to -U at infinity,
// U = sum_k (n_k - s_k) g_k; U = 0 when the allele was seen in every well of every run, and then l
// rises to its supremum 0 as the rate grows without bound.
//
// `rate_at_slope` maximises l(rate) - c rate over rate >= 0, i.e. solves l'(rate) = c: the
// building block of the constrained maxima (a Lagrange multiplier turns each constraint on a sum of
// rates into one such solve per allele). It runs Newton's method from the left of the root: l' is
// convex and decreasing, so from any point where l' >= c the Newton iterates increase monotonically
// to the root and converge quadratically (Fourier's condition; Ortega & Rheinboldt 1970, Iterative
// Solution of Nonlinear Equations in Several Variables, ch. 13).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mutfreq::inference {

// The counts of one allele, as reals, with the sums the solves need.
struct allele_wells {
    std::vector<double> seen;   // s_k
    std::vector<double> unseen; // n_k - s_k
    double seen_total = 0;      // sum_k s_k
    double unseen_weight = 0;   // U = sum_k (n_k - s_k) g_k; -l'(infinity)
    double well_weight = 0;     // G = sum_k n_k g_k; -l'(0) when the allele was never seen
};

allele_wells make_allele_wells(std::span<const double> g, std::span<const std::int32_t> wells,
                               std::span<const std::int32_t> seen);

// Seen in no well: l is the line -G rate.
inline bool never_seen(const allele_wells &a) {
    return a.seen_total == 0;
}
// Seen in every well of every run: l rises to 0 without a maximum.
inline bool saturated(const allele_wells &a) {
    return a.seen_total > 0 && a.unseen_weight == 0;
}

// l(rate); rate may be +infinity (0 for a saturated allele, -infinity otherwise).
double allele_log_likelihood(std::span<const double> g, const allele_wells &a, double rate);

// sup over rate >= 0 of l: l at the maximum-likelihood rate, 0 when saturated or never seen.
double allele_log_likelihood_max(std::span<const double> g, const allele_wells &a);

// The rate maximising l(rate) - c rate over rate >= 0: 0 where l'(0+) <= c, +infinity where the
// maximum does not exist (c <= -U; for a never-seen allele, c < -G). `warm` is a previous solution
// used as the starting point (any value <= 0 or not finite means none).
double rate_at_slope(std::span<const double> g, const allele_wells &a, double c, double warm);

// The maximum-likelihood rate: rate_at_slope with c = 0 (+infinity when saturated).
double ml_rate(std::span<const double> g, const allele_wells &a);

} // namespace mutfreq::inference
