// The results of `mutfreq analyse` as tables (results/result_table.hpp), the one declaration of
// their columns for every consumer: the TSV and CSV writers render "subjects" (one row per
// subject; --format tsv) and "alleles" (one row per subject and kept allele; --alleles) cell for
// cell, the R package reads all five, and tests compare them with the typed result.
//
//   subjects  the columns of the TSV subject rows: the design, the bootstrap figures, the
//             likelihood analysis's columns after them, a paper's table's after those; then, where
//             some subject's counts were called from peak tables, the per-well checks'; then the
//             mutation spectrum's (output/spectrum_writers.hpp lists them)
//   alleles   the columns of the TSV allele rows, the spectrum's allele columns last
//   runs      subject, run (from 1), ge, wells, estimated_ge, estimated_ge_likelihood_lower/_upper
//   spectrum  one row per subject and lineage: subject, lineage (1: the smaller progenitor),
//             progenitor, each lineage figure with _lower and _upper, largest_expansion and
//             largest_contraction (repeats)
//   warnings  subject, kind (warning or note), cause (results/finding.hpp's cause_name), text:
//             the subject's warnings, then those of its per-well checks, then the notes of its
//             spectrum
//
// A list of values per run (seen counts, wells, estimated ge) or of sizes is one text cell with
// the values separated by ';', in run order, as the delimited formats have it.
#pragma once

#include <span>
#include <vector>

#include "analysis/subject_result.hpp"
#include "results/result_table.hpp"

namespace mutfreq {

// A figure of a lineage of the spectrum, declared once for every view: its JSON key and TSV column
// stem (the TSV adds _lower and _upper), its label in the text table, and where it is.
struct lineage_figure {
    const char *name;
    const char *label;
    const inference::spectrum_figure inference::lineage_spectrum::*member;
};
std::span<const lineage_figure> lineage_figures();

// All five tables of `results`, in the order above.
std::vector<result_table> analyse_tables(const std::vector<subject_result> &results);

// Whether some subject carries per-well checks: the subjects table then has their columns.
bool any_well_checks(const std::vector<subject_result> &results);

// The tables by parts, for a writer that renders each subject as soon as it is analysed: the
// columns of a table, and one subject's rows of it. `checks`: the subjects table has the per-well
// checks' columns.
std::vector<std::string> subject_table_columns(bool checks);
std::vector<result_cell> subject_table_row(const subject_result &result, bool checks);
std::vector<std::string> allele_table_columns();
// The per-well checks' columns, as they stand in the subjects table.
std::vector<std::string> well_check_columns();
std::vector<std::vector<result_cell>> allele_table_rows(const subject_result &result);
std::vector<std::string> run_table_columns();
std::vector<std::vector<result_cell>> run_table_rows(const subject_result &result);
std::vector<std::string> spectrum_table_columns();
std::vector<std::vector<result_cell>> spectrum_table_rows(const subject_result &result);
std::vector<std::string> warning_table_columns();
std::vector<std::vector<result_cell>> warning_table_rows(const subject_result &result);

} // namespace mutfreq
