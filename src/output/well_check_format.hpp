// The per-well checks of one subject (calling/well_check_summary.hpp) as the writers and the
// report show them.
#pragma once

#include <string>
#include <vector>

#include "calling/well_check_summary.hpp"

namespace mutfreq {

// The warnings the checks raise (well_check_findings), as sentences without ';'.
std::vector<std::string> well_check_warnings(const well_check_summary &summary);

// The checks' figures as lines of the text format (each without its line end); their warnings
// are well_check_warnings. The text format lists those with the analysis' own warnings, the
// classic format after the figures as "warning: ...".
std::vector<std::string> well_check_lines(const well_check_summary &summary);

} // namespace mutfreq
