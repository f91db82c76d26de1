// The report's words on what to cite: a note beside the headline figures that defines the mutant
// fraction and names the interval to report, and a methods paragraph at the end, written from the
// run (the calling's options where peaks were read, the model, the estimators, the interval
// methods with their published sources, the level, the bootstrap's replicates and seed, the
// comparison's tests and calibration, the program's version), followed by the references it cites.
//
// The interval to report is the profile-likelihood interval of the mutant fraction: the coverage
// study (README, "Coverage study") finds it at or above its level in every design, where the
// bootstrap interval (estimate +- z SE on the arcsine scale) falls to 30-57% with few mutant wells
// and collapses to [0, 0] where no mutant was seen.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/model_report.hpp"
#include "report/report_data.hpp"

namespace mutfreq {

// The "what to report" note of the overview, at the subjects' likelihood level.
void append_reporting_note(std::string &out, double level);

// The methods section (id "methods") with its references. `wells` says whether the per-well checks
// (blanks, co-occurrence of the progenitors) were made.
void append_methods_section(std::string &out, const std::vector<report_subject> &subjects,
                            const std::optional<report_comparisons> &comparisons,
                            const report_provenance &provenance, bool wells);

// The methods section of a cohort model's report: the model, its likelihood and quadrature, the
// intervals and tests with their sources, and the two-stage fit where made.
void append_model_methods_section(std::string &out, const report_model &model,
                                  const report_provenance &provenance);

} // namespace mutfreq
