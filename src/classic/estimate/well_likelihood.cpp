#include "classic/estimate/well_likelihood.hpp"

#include <array>
#include <cmath>

#include "classic/engine/analysis_state.hpp"

namespace mutfreq {
namespace {

// Beyond this m, exp(-m) lies below half the smallest subnormal double and rounds to exactly +0.
constexpr double EXP_UNDERFLOW = 746.0;
// Below this |m| (2^-54), e^-m differs from 1 by less than half the gap between 1 and its
// neighbouring doubles (2^-53 below it, 2^-52 above), so it rounds to exactly 1; the C library
// returns 1 + (-m) there, which is 1.
constexpr double EXP_UNITY = 0x1p-54;

// exp(-m), skipping the call where its result is known to the last bit: +0 where the C library
// would take its slow underflow path (errno and exception flags) only to return that zero, and 1
// where the argument is too small to move the result off 1 (which the search meets at rate 0 and
// near it).
double exp_of_negative(double m) {
    if (m > EXP_UNDERFLOW) {
        return 0.0;
    }
    if (std::fabs(m) < EXP_UNITY) {
        return 1.0;
    }
    return std::exp(-m);
}

} // namespace

// Compiled twice on x86-64, for processors with AVX2 (four runs per instruction in the loops
// without a call) and for every other one; the dynamic loader picks one. Both do the same
// operations in the same order, each correctly rounded and none fused (contraction is off), so
// both give the same bits. Not under ThreadSanitizer: the loader runs the function that picks the
// version before the sanitizer's runtime is ready, and the instrumented picker crashes; the one
// version gives the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
[[gnu::target_clones("avx2", "default")]]
#endif
void well_likelihood(std::span<const double> ge, std::span<const double> seen_row,
                     std::span<const double> unseen_row, double floor, int request,
                     double *score_out, double *curvature_out, double x) {
    const auto runs = static_cast<int>(ge.size());
    // The exponentials, one per run, and P+ in a first loop; the floor and the ratio e/P+ in a
    // second one, which has neither a call nor a branch, so the compiler works on several runs at a
    // time there (the same operations on each run, so the same bits).
    std::array<double, TABLE_DIM> none_seen; // exp(-m), the chance that a well has no copy
    std::array<double, TABLE_DIM> p_seen;
    for (int k = 0; k < runs; ++k) {
        const double m = x * ge[k];
        const double e = exp_of_negative(m);
        none_seen[k] = e;
        // Below |m| = 1e-5 P+ is formed by the two-term series m - m^2/2. That is not more
        // accurate than 1 - exp(-m) throughout: the series' relative truncation error is about
        // m^2/6 (1.7e-11 at the threshold), that of 1 - exp(-m) about 1.1e-16/m from cancellation
        // (1.1e-11 there), so the series wins only below m = 9e-6, and neither error shows in a
        // rate. What it is for: as m falls 1 - exp(-m) loses its digits and is exactly 0 below
        // m = 2^-54, which would hand such runs to the floor; the series keeps P+ positive and
        // proportional to m all the way down (the search starts at rate 0). The threshold and the
        // formula are the classic ones, and the rates depend on their bits.
        p_seen[k] = std::fabs(m) < 1e-5 ? m - 0.5 * m * m : 1 - e;
    }
    std::array<double, TABLE_DIM> ratio;
    for (int k = 0; k < runs; ++k) {
        const double p = floor > p_seen[k] ? floor : p_seen[k];
        p_seen[k] = p;
        ratio[k] = none_seen[k] / p;
    }
    if ((request & REQ_SCORE) != 0) {
        double score = 0;
        for (int k = 0; k < runs; ++k) {
            score += (ratio[k] * seen_row[k] - unseen_row[k]) * ge[k];
        }
        *score_out = score;
    }
    if ((request & REQ_CURVATURE) != 0) {
        double sum = 0;
        for (int k = 0; k < runs; ++k) {
            sum += ((std::pow(ge[k], 2.0) * seen_row[k]) * ratio[k]) / p_seen[k];
        }
        *curvature_out = -sum;
    }
}

} // namespace mutfreq
