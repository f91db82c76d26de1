#include "estimate/well_likelihood.hpp"

#include <array>
#include <cmath>

#include "state/analysis_state.hpp"

namespace mutfreq {
namespace {

// Beyond this m, exp(-m) lies below half the smallest subnormal double and rounds to exactly +0.
constexpr double EXP_UNDERFLOW = 746.0;

// exp(-m), skipping the call where the result is known to be +0: there the C library would take its
// slow underflow path (errno and exception flags) only to return the same zero.
double exp_of_negative(double m) {
    return m > EXP_UNDERFLOW ? 0.0 : std::exp(-m);
}

} // namespace

void well_likelihood(std::span<const double> ge, std::span<const double> seen_row,
                     std::span<const double> unseen_row, int request, double *score_out,
                     double *curvature_out, double x) {
    const int runs = analysis_state.n_runs;
    const double floor = analysis_state.prob_floor;
    std::array<double, TABLE_DIM> p_seen;
    std::array<double, TABLE_DIM> ratio;
    for (int k = 0; k < runs; ++k) {
        const double m = x * ge[k];
        const double e = exp_of_negative(m);
        // Below 1e-5 the two-term series m - m^2/2 is more accurate than 1 - exp(-m).
        double p = std::fabs(m) < 1e-5 ? m - 0.5 * m * m : 1 - e;
        if (floor > p) {
            p = floor;
        }
        p_seen[k] = p;
        ratio[k] = e / p;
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
