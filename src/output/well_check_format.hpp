// The per-well checks of one subject (calling/well_check_summary.hpp) as the writers and the
// report show them.
#pragma once

#include <string>
#include <vector>

#include "calling/well_check_summary.hpp"

namespace mutfreq {

// The warnings the checks raise, as sentences without ';': any blank well with an allele, an
// excess of wells with both progenitors or of mutants in crowded wells (p below CHECK_ALPHA), and
// crowded wells.
std::vector<std::string> well_check_warnings(const well_check_summary &summary);

// The checks' figures as lines of the text format (each without its line end); their warnings
// are well_check_warnings. The text format lists those with the analysis' own warnings, the
// classic format after the figures as "warning: ...".
std::vector<std::string> well_check_lines(const well_check_summary &summary);

// Column names and a subject's values for the TSV and CSV formats (after the others; the last,
// well_check_warnings, joins the warnings with "; "); every cell NA for a subject without checks.
const std::vector<std::string> &well_check_columns();
std::vector<std::string> well_check_cells(const well_check_summary *summary);

} // namespace mutfreq
