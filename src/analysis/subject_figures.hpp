// The per-subject figures that every format and the report show in the same way, declared once:
// each with its JSON member and TSV column stem, its labels in the text format and the report, its
// unit, and the accessor that reads it from the typed result as a figure (results/figure.hpp):
// the estimate, the bootstrap SE and the bootstrap interval at the bootstrap's level, and the
// likelihood interval where the likelihood analysis was made.
//
// Every view renders the list, so that a figure added here (and computed where its result is
// made) reaches them all:
//   JSON     a member NAME {estimate, bootstrap_se, bootstrap_interval (null where the bootstrap
//            gave none), likelihood_interval (where the likelihood analysis was made)}, in list
//            order after the runs, alleles and dropped alleles
//   text     a line LABEL "estimate (bootstrap SE s; L% interval a to b)" and, with the likelihood
//            analysis, a line "  likelihood a to b"
//   TSV/CSV  the columns NAME, NAME_se, NAME_lower, NAME_upper, NAME_likelihood_lower and
//            NAME_likelihood_upper after mutant_observations (the first figures' columns stand
//            where the first versions of the format put them: `placed`)
//   report   a row of the summary table: REPORT_LABEL, estimate, likelihood and bootstrap
//            intervals
// The mutant fraction, with its arcsine scale and its one-sided bound, is laid out by each view.
#pragma once

#include <span>

#include "analysis/subject_result.hpp"
#include "results/figure.hpp"

namespace mutfreq {

struct subject_field {
    const char *name;         // JSON member and TSV column stem
    const char *text_label;   // label of the text format's line
    const char *report_label; // the report's row
    const char *unit;
    figure (*get)(const subject_result &); // the values; read() adds the name and unit
    bool placed; // its TSV columns are among the subject table's first columns, not generated
};

std::span<const subject_field> subject_fields();

// The field's figure of `result`, named and with its unit.
figure read(const subject_field &field, const subject_result &result);

} // namespace mutfreq
