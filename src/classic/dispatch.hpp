// The program: seed the generator from the process clock, read the mode character, run the mode.
//
//   '0' quit with a message       '4' batch record, batch report
//   '1' quit silently             '5' two-sample comparison, unprompted
//   '2' built-in example          '6' two-sample comparison, prompted
//   '3' interactive data entry    '7' batch record, readable report
// Any other first byte (or no input at all) is an illegal selection.
#pragma once

#include "state/data_set.hpp"

namespace mutfreq {

// The built-in example (3 runs, alleles 88, 94, 98), after printing the dialogue's prompt for the
// sizes, which reads nothing.
data_set load_example_data();

// Runs one mode and returns the exit code of the process.
int run_program();

} // namespace mutfreq
