// The HTML report of an analysis: one self-contained document (inline CSS and SVG; no script, no
// font, image, style sheet or link fetched from anywhere) that opens offline and prints on A4.
//
// It holds, for each subject, the tables of the text output (design, alleles with their rates,
// likelihood intervals and model checks, the total rate, d0 and the mutant fraction with the
// likelihood and bootstrap intervals side by side), the warnings, a dose-response plot and the
// profile likelihood of the mutant fraction; across subjects, a summary table and a forest plot of
// the mutant fractions with a note on what to report, and the comparison tests where given; a
// methods paragraph written from the run with its references (report/methods_section.hpp); and a
// footer with the provenance.
// See report/plots.hpp for the figures.
//
// Every text taken from the input is escaped (report/markup.hpp). The markup is also well-formed
// XML (void elements closed with "/>", every attribute quoted, only the predefined entities), so
// an XML parser reads it as a browser does. A Content-Security-Policy in the document forbids
// scripts and every fetch, as a second line of defence.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_data.hpp"
#include "report/well_section.hpp"

namespace mutfreq {

// The style sheet every report of the program shares.
std::string_view report_style();

// The footer with the provenance (the bootstrap's replicates named where there were some).
void append_report_footer(std::string &out, const report_provenance &provenance);

std::string render_html_report(const std::vector<report_subject> &subjects,
                               const std::optional<report_comparisons> &comparisons,
                               const report_provenance &provenance,
                               const report_wells *wells = nullptr);

} // namespace mutfreq
