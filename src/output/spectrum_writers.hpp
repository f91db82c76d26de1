// The mutation spectrum in the writers of `mutfreq analyse` (inference/spectrum.hpp).
//
// Text: a spectrum block after the mutant fraction: the mutants with lineage, change, direction and
// rate; a table of the figures, one column per lineage; the subject's expansion and contraction
// fractions; the notes.
//
// JSON: `spectrum` {`repeat_unit`, `stutter_window` ([LO, HI] or null), `expansion_fraction`,
// `contraction_fraction`, `lineages` [{`progenitor`, `fraction`, `expansion_fraction`,
// `contraction_fraction`, `expansion_share`, `mean_change`, `expansion_change`,
// `contraction_change`, `largest_expansion`, `largest_contraction`}], `alleles` [{`size`,
// `lineage` (the progenitor's size; null when equidistant), `change_bp`, `change_repeats`,
// `direction`, `stutter`, `rate`, `rate_likelihood_interval`}], `notes`}. Every figure is
// {`estimate`, `likelihood_interval`}: a fraction or share as a fraction, a change in repeats; the
// estimate null where it does not exist, the interval [lower, upper] or null where the figure
// cannot vary. A largest change is {`estimate` (repeats; null when none was seen), `size`,
// `likelihood_interval` (always null: it is an observation, not a parameter)}.
//
// TSV and CSV (analysis/result_tables.hpp declares the columns): after all others, per lineage
// (lineage1: the smaller progenitor, lineage2: the larger; lineage2 is NA when homozygous) the
// figures with _lower and _upper. Allele rows gain lineage, change_bp, change_repeats, direction
// (progenitor, expansion, contraction or equidistant) and stutter (yes/no).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/subject_result.hpp"
#include "inference/spectrum.hpp"
#include "report/spectrum_data.hpp"

namespace mutfreq {

void spectrum_text(std::string &out, const inference::spectrum_results &spectrum);

nlohmann::ordered_json spectrum_json(const inference::spectrum_results &spectrum);

// The spectrum as the HTML report takes it.
report_spectrum make_report_spectrum(const inference::spectrum_results &spectrum);

} // namespace mutfreq
