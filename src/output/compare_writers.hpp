// The writers of `mutfreq compare`, one per format, each returning the whole output.
//
// Four-number form: the numbers read, labelled (F1 SE1 F2 SE2), then Z and its one-sided
// significance. Text prints Z and the significance with the classic program's digits (Z with 6
// decimals, the significance as %E); TSV, CSV and JSON every number with the shortest decimal that
// reads back to the same double, the numbers read after Z and the significance.
//
// File form: the test of equality of all shares and every pair, from the typed result
// (analysis/comparison_result.hpp). TSV and CSV render its "comparisons" table cell for cell (the
// columns are declared there); text and JSON show the same figures, and name the measure where it
// is not the mutant fraction (a first line, a first member).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "analysis/comparison_result.hpp"
#include "inference/z_test.hpp"
#include "output/format.hpp"

namespace mutfreq {

// values: F1 SE1 F2 SE2 as read.
std::string format_z_comparison(const z_comparison &result, const std::array<double, 4> &values,
                                output_format format);

std::string format_fraction_comparison(const comparison_result &compared, output_format format);

} // namespace mutfreq
