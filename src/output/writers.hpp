// The writers of `mutfreq analyse`: every subject's results as one text in the chosen format.
// Each writer returns the whole output, so that nothing is written before every subject has been
// analysed.
//
// Missing figures (empty in subject_result; a warning says why) are `NA` in text, TSV and CSV, and
// null in JSON. Numbers in TSV, CSV and JSON are the shortest decimal that reads back to the same
// double; the text format rounds to 6 significant digits.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/subject_result.hpp"
#include "results/result_table.hpp" // shortest_decimal

namespace mutfreq {

// One labelled block per subject, blocks separated by an empty line.
std::string format_text(const std::vector<subject_result> &results);

// A header line and one line per subject (per_allele false) or per subject and kept allele
// (per_allele true). separator is '\t' (TSV: a tab, a line end, a carriage return or a backslash
// inside a field is written \t, \n, \r or \\) or ',' (CSV: a field holding a comma, a double quote,
// a line end or a carriage return is quoted and its quotes doubled, as RFC 4180). Lines end in LF.
std::string format_delimited(const std::vector<subject_result> &results, char separator,
                             bool per_allele);

// A JSON array with one object per subject, each object on a line of its own. Bytes of a name
// that are not UTF-8 are replaced by U+FFFD.
std::string format_json(const std::vector<subject_result> &results);

// Every subject's classic_report, one after another; among several subjects each block follows a
// line "subject NAME".
std::string format_classic(const std::vector<subject_result> &results);

// The same outputs by parts, for a caller that formats each subject as soon as it is analysed and
// keeps only the text: the whole output is the head, then each subject's part in input order
// (`first`: it is the first subject), then the tail. `checks`: the subject rows of the delimited
// formats end with the per-well checks' columns (some subject's counts were called from peak
// tables).
std::string format_delimited_head(char separator, bool per_allele, bool checks);
std::string format_delimited_part(const subject_result &result, char separator, bool per_allele,
                                  bool checks);
std::string format_text_part(const subject_result &result, bool first);
std::string format_json_part(const subject_result &result, bool first);
inline constexpr const char *JSON_HEAD = "[";
inline constexpr const char *JSON_TAIL = "\n]\n";
std::string format_classic_part(const subject_result &result, bool named);

// A field escaped for TSV as format_delimited does it.
std::string escape_tsv(const std::string &field);

// A field quoted for CSV as format_delimited does it.
std::string quote_csv(const std::string &field);

// One line of fields, escaped for TSV (separator '\t') or quoted for CSV (',') as format_delimited
// writes them, ended by LF.
void write_delimited_row(std::string &out, const std::vector<std::string> &fields, char separator);

// Rows of cells written as columns, each as wide as its widest cell, two blanks apart, indented by
// two blanks, as the text formats lay out their tables.
void aligned_table(std::string &out, const std::vector<std::vector<std::string>> &rows);

} // namespace mutfreq
