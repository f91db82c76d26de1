// The writers of `mutfreq compare`, one per format, each returning the whole output.
//
// Four-number form: Z and its one-sided significance. Text prints them with the classic program's
// digits (Z with 6 decimals, the significance as %E); TSV, CSV and JSON with the shortest decimal
// that reads back to the same double.
//
// File form: the test of equality of all fractions and every pair. TSV and CSV have one row per
// comparison: first the row `all` (every subject; `first` and `second` empty, the pair-only
// columns NA), then one row per pair in the order (1,2), (1,3), ..., (2,3), ...
#pragma once

#include <string>
#include <vector>

#include "cli/compare_command.hpp"
#include "driver/compare.hpp"
#include "inference/fraction_comparison.hpp"

namespace mutfreq {

std::string format_z_comparison(const z_comparison &result, compare_format format);

std::string format_fraction_comparison(const std::vector<std::string> &subjects,
                                       const inference::fraction_comparison &result,
                                       compare_format format);

} // namespace mutfreq
