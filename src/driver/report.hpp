// The reports that end an analysis. Point estimates come from slot OBSERVED, standard errors from
// the bootstrap summary in slot REPLICATE; intervals are estimate +- 1.959964 SE.
#pragma once

#include <string>

#include "state/analysis_state.hpp"

namespace mutfreq {

// The readable report of a finished analysis, as text: d0 and 1/d0 with intervals, the estimated
// ge of each run (numbered from 0), and the mutant frequency on the arcsine scale with its interval
// and bootstrap standard error. record.ge must hold the ge of each run as entered.
std::string format_report(const analysis_record &record);

// The batch report as text, bare numbers for a calling script: the estimated ge of each run, the
// mutant frequency on the arcsine scale, and its bootstrap standard error. record.ge as entered.
std::string format_batch_report(const analysis_record &record);

// The classic program's reports of the analysis in analysis_state, on standard output. Both halve
// ge in place (undoing the doubling of trimming), so each runs once, after the bootstrap summary.
void print_report();
void print_batch_report();

} // namespace mutfreq
