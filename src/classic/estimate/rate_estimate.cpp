#include "classic/estimate/rate_estimate.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "classic/estimate/well_likelihood.hpp"
#include "classic/numeric/step_search.hpp"
#include "support/analysis_error.hpp"

namespace mutfreq {
namespace {

// Floor of the unseen fraction, so that an allele seen in every well has a finite start value; the
// same constant is the search's smallest first step.
constexpr double FRACTION_FLOOR = 1e-4;
// A seen-count sum below this means the allele was seen in no well at all.
constexpr double NEVER_SEEN = 1e-10;
// Shift of a never-seen allele's working counts in run 0: without it the score has no sign change.
constexpr double NEVER_SEEN_SHIFT = 0.01;

// Fibonacci hashing: the top 10 bits of the product with 2^64 divided by the golden ratio pick one
// of the memo's 1024 slots.
double log_of_fraction(fraction_log_memo &memo, double fraction) {
    const auto bits = std::bit_cast<std::uint64_t>(fraction);
    fraction_log_memo::slot &slot = memo.slots[(bits * 0x9E3779B97F4A7C15ULL) >> 54];
    if (!slot.used || slot.argument != bits) {
        slot = {true, bits, std::log(fraction)};
    }
    return slot.value;
}

} // namespace

double moment_estimate(std::span<const double> ge, std::span<const double> seen_row,
                       std::span<const double> unseen_row, fraction_log_memo &logs) {
    const auto runs = static_cast<int>(ge.size());
    double sum = 0;
    for (int k = 0; k < runs; ++k) {
        const double wells = seen_row[k] + unseen_row[k];
        if (wells == 0) {
            raise_analysis_error(1, "seen[x]+unseen[x]==0", "seen[x]+unseen[x]==0");
        }
        double fraction = unseen_row[k] / wells;
        if (fraction < FRACTION_FLOOR) {
            fraction = FRACTION_FLOOR;
        }
        sum += -log_of_fraction(logs, fraction) / ge[k];
    }
    return sum / runs;
}

rate_solution ml_estimate(std::span<const double> ge, std::span<const double> seen_row,
                          std::span<const double> unseen_row, double start, double &prob_floor,
                          step_search_state &search) {
    const auto runs = static_cast<int>(ge.size());
    std::array<double, TABLE_DIM> seen_work;
    std::array<double, TABLE_DIM> unseen_work;
    double seen_sum = 0;
    for (int k = 0; k < runs; ++k) {
        seen_work[k] = seen_row[k];
        unseen_work[k] = unseen_row[k];
        seen_sum += seen_row[k];
    }
    prob_floor = std::pow(10.0, -100.0);
    if (seen_sum < NEVER_SEEN) {
        seen_work[0] += NEVER_SEEN_SHIFT;
        unseen_work[0] -= NEVER_SEEN_SHIFT;
    }
    search.bound_lo = 0;
    search.bound_hi = 1e10;
    search.step_abs = FRACTION_FLOOR;
    search.step_rel = 1.0;

    double x = start;
    solver_status status = solver_status::start;
    rc_step_search(search, status, x, 0.0);
    while (status == solver_status::evaluate) {
        double score;
        well_likelihood(ge, seen_work, unseen_work, prob_floor, REQ_SCORE, &score, nullptr, x);
        rc_step_search(search, status, x, score);
    }
    return {x, status};
}

void estimate_allele_rates(analysis_record &record, rate_workspace &work, int slot,
                           const real_table &seen_table, const real_table &unseen_table,
                           std::array<double, TABLE_DIM> &lambda0,
                           std::array<double, TABLE_DIM> &lambda,
                           std::array<double, TABLE_DIM> &lambda_var) {
    const std::span<const double> ge = model_ge_of(record);
    for (int a = 0; a < record.n_alleles; ++a) {
        lambda0[a] = moment_estimate(ge, seen_table[a], unseen_table[a], work.logs);
        const rate_solution solved = ml_estimate(ge, seen_table[a], unseen_table[a], lambda0[a],
                                                 record.prob_floor, work.search);
        // No zero of the score in [0, 1e10] (or a score that is not a number): the likelihood has
        // no maximum there, and the search's last abscissa is no estimate of anything.
        if (solved.status != solver_status::solved || !std::isfinite(solved.rate)) {
            raise_analysis_error(1,
                                 "error: the rate of the allele of size %d could not be "
                                 "estimated%s: its likelihood has no maximum that the search can "
                                 "find; check the ge and the counts\n",
                                 "the rate of the allele of size %d could not be estimated%s: its "
                                 "likelihood has no maximum that the search can find; check the "
                                 "ge and the counts",
                                 record.allele_size[a],
                                 slot == OBSERVED ? "" : " in a bootstrap replicate");
        }
        lambda[a] = solved.rate;
        double curvature;
        well_likelihood(ge, seen_table[a], unseen_table[a], record.prob_floor, REQ_CURVATURE,
                        nullptr, &curvature, lambda[a]);
        lambda_var[a] = curvature < 0 ? -1 / curvature : 0.0;
    }
}

} // namespace mutfreq
