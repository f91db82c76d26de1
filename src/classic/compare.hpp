// The classic program's comparison of two mutant frequencies (inference/z_test.hpp), read from
// standard input.
#pragma once

namespace mutfreq {

// Reads f1, f2, s1, s2. Prompted: asks for each and prints Z and the significance; unprompted:
// prints the significance alone.
void compare_frequencies(bool prompted);

} // namespace mutfreq
