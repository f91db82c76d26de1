// The mutation spectrum in the HTML report: per subject a table of each lineage's figures and a
// plot of each mutant's rate against its change in repeats, and the notes that say how to read
// them.
//
// The plot: one colour and marker per lineage (Okabe & Ito's palette, as the other plots),
// expansions filled and contractions open, on either side of the progenitor at 0; the rate on a log
// axis with its likelihood interval as an error bar (an end at 0 or without bound runs to the
// frame); the stutter window shaded and its alleles grey. Each marker has the class "point".
#pragma once

#include <cstddef>
#include <string>

#include "report/report_data.hpp"

namespace mutfreq {

// `id` as for the other plots (plots.hpp).
void append_spectrum_plot(std::string &out, const report_spectrum &spectrum,
                          const std::string &subject_name, const std::string &id);

// The section of a subject: heading, table, plot with caption, notes; nothing without a spectrum.
// `index` numbers a subject without a name, as elsewhere in the report.
void append_spectrum_section(std::string &out, const report_subject &subject, std::size_t index,
                             const std::string &id);

// The cells of the overview's spectrum table: the estimate ("not estimable" where there is none),
// and the likelihood interval as "[a, b]", "≤ b" (a bound only) or "—" (the figure cannot vary).
std::string spectrum_estimate_cell(const report_spectrum_figure &figure);
std::string spectrum_interval_cell(const report_spectrum_figure &figure);

} // namespace mutfreq
