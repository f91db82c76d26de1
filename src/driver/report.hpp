// The reports that end an analysis. Both halve ge in place (undoing the doubling of trimming), so
// each runs once, after the bootstrap summary. Point estimates come from slot OBSERVED, standard
// errors from the bootstrap summary in slot REPLICATE; intervals are estimate +- 1.959964 SE.
#pragma once

namespace mutfreq {

// d0 and 1/d0 with intervals, the estimated ge of each run (numbered from 0), and the mutant
// frequency on the arcsine scale with its interval and bootstrap standard error.
void print_report();

// Bare numbers for a calling script: the estimated ge of each run, the mutant frequency on the
// arcsine scale, and its bootstrap standard error.
void print_batch_report();

} // namespace mutfreq
