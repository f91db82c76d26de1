// Whole-program runs of the built mutfreq executable, with the process clock pinned by a preloaded
// stub so that the bootstrap is reproducible.
#pragma once

#include <string>

#include "support/capture.hpp"

namespace mutfreq::test {

// Runs mutfreq with `input` on standard input and clock() returning `clock_reading`.
outcome run_mutfreq(const std::string &input, long clock_reading = 0);

// Contents of a file under tests/data.
std::string read_test_file(const std::string &name);

} // namespace mutfreq::test
