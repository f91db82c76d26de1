// The report's figures, each an inline <svg> with a view box (so it scales to the page and never
// overflows it), a <title> and a <desc> referenced by aria-labelledby as its text alternative, and
// text as <text> elements. Markers of data points carry the class "point", so that they can be
// counted; legend samples do not.
//
// - Dose-response: for each allele and run, the fraction of wells in which the allele was seen
//   against the run's ge on a log axis, with Wilson's interval (report/binomial_interval.hpp), and
//   the fitted single-hit curve 1 - exp(-2 rate ge) over the plotted range. Where the mutants lie
//   low, a second panel shows them alone on a stretched fraction axis.
// - Profile: the profile deviance of the mutant fraction, the threshold at the chi-square quantile
//   with one degree of freedom, the likelihood interval where the curve crosses it, and beneath,
//   the likelihood and bootstrap intervals as bars on the same axis.
// - Forest: one row per subject with the mutant fraction and both intervals.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "report/report_data.hpp"

namespace mutfreq {

// `id` makes the element ids of the figure unique in the document; it must be a valid XML name
// made by the caller (never text from the input).
void append_dose_response_plot(std::string &out, const report_subject &subject,
                               const std::string &id);

void append_profile_plot(std::string &out, const report_subject &subject, const std::string &id);

// Rows of subjects [first, last) of `subjects`; the caller splits long lists so that each figure
// fits a printed page.
void append_forest_plot(std::string &out, const std::vector<report_subject> &subjects,
                        std::size_t first, std::size_t last, const std::string &id);

// The bootstrap interval of the mutant fraction as a fraction: sin() of the ends of the interval on
// the arcsine scale (the inverse of the transform asin(fraction)), clipped to [0, 1]. Both ends
// unknown where an end on the arcsine scale is not a number.
interval bootstrap_fraction_interval(const report_subject &subject);

// The mutant fraction is not estimable and its likelihood interval [0, upper] is shown as the
// one-sided bound "≤ upper".
bool fraction_bound_only(const report_subject &subject);

// The name of the index-th subject (from 0), or "subject N (no name)" where it has none. Not
// escaped.
std::string subject_label(const report_subject &subject, std::size_t index);

// The level of a subject's intervals where it lies in (0, 1), DEFAULT_LEVEL otherwise.
double usable_level(double level);

} // namespace mutfreq
