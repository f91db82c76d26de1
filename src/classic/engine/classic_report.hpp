// The reports that end an analysis. Point estimates come from slot OBSERVED, standard errors from
// the bootstrap summary in slot REPLICATE; intervals are estimate +- 1.959964 SE. The estimated ge
// of a run is its ge as entered times the total rate 1/d0.
#pragma once

#include <cstdint>
#include <string>

#include "classic/engine/analysis_state.hpp"

namespace mutfreq {

// The progress lines the classic program prints between its observed estimates and its bootstrap
// ("generating  set", a dot for each cell of the trimmed table and "done", "doing bootstrap: "),
// and the empty line it prints after the bootstrap.
std::string format_bootstrap_opening(std::int32_t runs, std::int32_t alleles);
inline constexpr const char *BOOTSTRAP_CLOSING = "\n";

// d0 and 1/d0 with intervals, the estimated ge of each run (numbered from 0), and the mutant
// frequency on the arcsine scale with its interval and bootstrap standard error.
std::string format_report(const analysis_record &record);

// Bare numbers for a calling script: the estimated ge of each run, the mutant frequency on the
// arcsine scale, and its bootstrap standard error.
std::string format_batch_report(const analysis_record &record);

// The same on standard output, for the classic program.
void print_report(const analysis_record &record);
void print_batch_report(const analysis_record &record);

} // namespace mutfreq
