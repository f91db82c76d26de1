// Binomial variates, and the redrawing of every well count of a bootstrap replicate.
//
// For a mean n p below 30 (p = min(pp, 1 - pp)) the count is found by sequential inversion; from 30
// on by the BTPE rejection method of V. Kachitvichyanukul and B. W. Schmeiser, "Binomial random
// variate generation", Comm. ACM 31 (1988): triangle, parallelogram and exponential tails, with a
// squeeze and a final test by Stirling's formula. A count for pp > 0.5 is drawn for 1 - pp and
// mirrored. Uniform deviates come from the caller's uniform_state. binomial_deviate keeps nothing
// between calls. resample_counts keeps in the caller's resample_cache, per cell and for as long as
// the cell's wells and probability stay the same bit for bit, what depends on them alone: the
// set-up, the inversion table of bounds (inversion_table.hpp) and the rejection method's explicit
// ratios near the mode; its counts and the deviates it takes are those of binomial_deviate cell by
// cell.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "classic/bootstrap/inversion_table.hpp"
#include "classic/bootstrap/uniform.hpp"
#include "classic/engine/analysis_state.hpp"

namespace mutfreq {

// Everything a draw needs that depends only on n and pp, formed for the method that the mean
// selects only.
struct binomial_setup {
    bool made; // false until formed (a zero record is no set-up)
    std::int32_t n;
    double pp; // as passed
    double p;  // min(pp, 1 - pp)
    double q;  // 1 - p
    bool by_inversion;
    // Inversion: q^n, r = p/q, g = r (n + 1).
    inversion_terms inversion;
    // Rejection: the mode m and the bounds of the triangle, parallelogram and exponential tails.
    std::int64_t m;
    double npq, p1, xm, xl, xr, c, lambda_l, lambda_r, p2, p3, p4;
};

// The explicit ratios of one cell for the counts within REACH of the mode, the ones the method
// forms most often, each formed when first needed and then kept: a ratio depends on the cell and
// the count alone.
struct ratio_memo {
    // The distance from the mode within which BTPE forms the ratio explicitly (its "k <= 20"): the
    // memo keeps those ratios and no others, so this is that constant of the method, not a size
    // to tune. Its 2 REACH + 1 = 41 ratios take one bit each of the 64-bit `known` mask.
    static constexpr int REACH = 20;
    std::uint64_t known; // bit d + REACH set: ratio[d + REACH] holds the ratio at M + d
    std::array<double, 2 * REACH + 1> ratio;
};

// What resample_counts keeps for one cell.
struct cell_draws {
    binomial_setup setup;
    inversion_table table; // formed with the set-up when the cell is drawn by inversion
    ratio_memo ratios;     // emptied with the set-up when the cell is drawn by rejection
};

// What resample_counts keeps per cell, cell [run][allele] at run * n_alleles + allele (the order in
// which it visits the cells). Sized, and every cell emptied, by resample_counts when the record's
// shape differs from the one it was sized for (about 830 bytes a cell, so up to 2 MB: one per
// analysis, on the heap). An empty cache is ready for use.
struct resample_cache {
    std::int32_t runs = 0;
    std::int32_t alleles = 0;
    std::vector<cell_draws> cells;
};

// A count in 0 .. n. Raises analysis_error on pp < 0, pp > 1 or n < 0 (tested in that order).
std::int32_t binomial_deviate(uniform_state &generator, std::int32_t n, double pp);

// Redraws boot_seen and boot_unseen of the record from its seen_prob and wells, runs
// outer and alleles inner.
void resample_counts(analysis_record &record, resample_cache &cache, uniform_state &generator);

} // namespace mutfreq
