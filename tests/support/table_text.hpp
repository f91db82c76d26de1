// Readers of the program's outputs for whole-program tests, written apart from the writers: an
// RFC 4180 CSV reader (quoted fields, doubled quotes, CRLF or LF), a TSV reader (one record per
// line, no quoting), the cells of an HTML table, and comparison of a printed number with the
// double it stands for, to the precision it was printed at.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace mutfreq::test {

using text_rows = std::vector<std::vector<std::string>>;

// Records of a CSV text by RFC 4180; a line starting with '#' outside a quoted field is skipped
// (the count table's provenance lines), as is a line with no field at all.
text_rows read_csv(const std::string &text);

// Records of a TSV text: fields split at tabs, lines at LF (a CR before it dropped); '#' lines and
// empty lines skipped.
text_rows read_tsv(const std::string &text);

// The records after the first, each as a map from the first record's names to its fields.
std::vector<std::map<std::string, std::string>> named_rows(const text_rows &rows);

// The rows of the `index`-th table whose class attribute is exactly `css_class`, header rows
// included: each cell's text with its tags taken out and the entities &amp; &lt; &gt; &quot;
// &#39; decoded. Empty when there is no such table.
text_rows html_table(const std::string &html, const std::string &css_class, std::size_t index = 0);

// How a number was printed: `shortest` is a round-trip print (%.17g or shorter), which must give
// the double back exactly; otherwise it is a print to `digits` significant digits (trailing zeros
// perhaps dropped), which must lie within half a unit of its last significant digit.
struct print_precision {
    bool shortest;
    int digits = 17;
};
inline constexpr print_precision SHORTEST{true, 17};

// Whether the printed cell shows `expected`: a JSON null must be NA (or, with `missing`, one of
// the words given); a number to the precision of the print; a string exactly; a bool as yes or
// no; an array as its elements joined by `separator` (the elements of nested arrays by the next
// separator). On a mismatch the reason is returned, else the empty string.
std::string cell_mismatch(const std::string &cell, const nlohmann::json &expected,
                          print_precision precision, const std::string &separators = ";/",
                          const std::vector<std::string> &missing = {"NA"});

// The numbers in a text such as "[0.0107, 0.02321]" or "0.96808 (SE 0.0046)", in order, as
// printed (signs, exponents kept).
std::vector<std::string> numbers_in(const std::string &text);

} // namespace mutfreq::test
