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
//
// The runs, the alleles and the members of the mutant fraction are declared the same way, as
// row fields (row_field): each with its JSON member, its text column (or none), whether it
// belongs to the likelihood analysis, and the accessor that gives its value for one row. JSON
// writes each row's present fields in list order; the text format's tables have one column per
// field with a text header, headed where the field's analysis was made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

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

// The field is not shown for this row: its analysis was not made (JSON leaves the member out, the
// text table the cell).
struct field_absent {};

// A number (empty: null in JSON, NA in text), an integer, an integer that may be missing (null in
// JSON, "-" in text), a yes/no, a word, an interval (empty: null or NA), a list of counts or
// sizes, or the fit of the single-hit model.
using field_value =
    std::variant<field_absent, std::optional<double>, std::int64_t, std::optional<std::int64_t>,
                 bool, std::string, std::optional<interval>, std::vector<std::int32_t>,
                 inference::goodness_of_fit>;

// A field of a row of Row in a list that belongs to Context (a subject's result, or its
// spectrum).
template <typename Row, typename Context = subject_result> struct row_field {
    const char *name;        // JSON member; nullptr: the text format's alone
    const char *text_header; // text table column; nullptr: JSON's alone
    bool likelihood;         // of the likelihood analysis: headed only where it was made
    // The value for `row`, the index-th of its list in `context`.
    field_value (*get)(const Context &context, const Row &row, std::size_t index);
    bool fraction = false;     // a fraction: an exact 0 is the JSON integer 0
    const char *yes = nullptr; // the text words of a yes/no
    const char *no = nullptr;
    bool signed_text = false; // a change: the text shows its sign
};

// The runs' fields: run number (text), ge, wells, estimated ge and its likelihood interval.
std::span<const row_field<run_result>> run_fields();

// The kept alleles' fields: size, kind, wells seen per run, rate, its likelihood interval and the
// fit of the single-hit model.
std::span<const row_field<allele_result>> allele_fields();

// The members of the JSON `mutant_fraction` (the row is the subject's result itself): the
// estimate, its arcsine with the bootstrap SE and interval, the likelihood estimate and interval,
// the bootstrap interval on the fraction scale and whether the likelihood gives a bound only.
std::span<const row_field<subject_result>> mutant_fraction_fields();

// The mutants of the spectrum: size, lineage (its progenitor's size; none when equidistant), the
// change in bp and in repeats, the direction, whether it lies in the stutter window, the rate and
// its likelihood interval. The text's direction column names the stutter window too.
std::span<const row_field<inference::spectrum_allele, inference::spectrum_results>>
spectrum_allele_fields();

// The field's figure of `result`, named and with its unit.
figure read(const subject_field &field, const subject_result &result);

} // namespace mutfreq
