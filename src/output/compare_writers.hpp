// The writers of `mutfreq compare`, one per format, each returning the whole output.
//
// Four-number form: the numbers read, labelled (F1 SE1 F2 SE2), then Z and its one-sided
// significance. Text prints Z and the significance with the classic program's digits (Z with 6
// decimals, the significance as %E); TSV, CSV and JSON every number with the shortest decimal that
// reads back to the same double, the numbers read after Z and the significance.
//
// File form: the test of equality of all fractions and every pair. TSV and CSV have one row per
// comparison: first the row `all` (every subject; `first` and `second` empty, the pair-only
// columns NA), then one row per pair in the order (1,2), (1,3), ..., (2,3), ... The p-value columns
// hold the calibrated p-values where the comparison was calibrated; appended after the older
// columns: the Monte Carlo SE of each, the number of draws, the chi-square (normal) p-values, and
// the calibrated p-values with every tied draw counted above the statistic (no tie-breaking).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "inference/fraction_comparison.hpp"
#include "inference/z_test.hpp"
#include "output/format.hpp"

namespace mutfreq {

// values: F1 SE1 F2 SE2 as read.
std::string format_z_comparison(const z_comparison &result, const std::array<double, 4> &values,
                                output_format format);

std::string format_fraction_comparison(const std::vector<std::string> &subjects,
                                       const inference::fraction_comparison &result,
                                       output_format format);

} // namespace mutfreq
