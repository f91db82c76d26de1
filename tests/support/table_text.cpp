/*
 * Reads the tables a test finds in CSV, TSV or HTML text back into rows of strings, and checks
 * single cells against the JSON values they were printed from. The readers return plain rows,
 * which named_rows can key by the header row. cell_mismatch then decides by the type of the JSON
 * value how a cell is compared, calling itself for the elements of arrays, and returns an empty
 * string for a match or the reason for a mismatch.
 */
#include "support/table_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace mutfreq::test {
namespace {

// An empty line parses to one empty field, so that counts as blank too; a line holding just a
// comma has two fields and is kept.
bool blank(const std::vector<std::string> &record) {
    return record.empty() || (record.size() == 1 && record[0].empty());
}

// The ampersand comes last so that nothing is decoded twice: "&amp;lt;" becomes "&lt;" and not
// "<". Searching on from at + 1 does the same for "&amp;amp;", which ends as "&amp;".
std::string decoded(std::string text) {
    static const std::pair<const char *, const char *> ENTITIES[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto &[entity, character] : ENTITIES) {
        for (std::size_t at = text.find(entity); at != std::string::npos;
             at = text.find(entity, at + 1)) {
            text.replace(at, std::char_traits<char>::length(entity), character);
        }
    }
    return text;
}

// How far a print to `digits` significant digits may lie from its value: half a unit of its last
// significant digit, or of the last digit shown where the print shows fewer (%g drops trailing
// zeros, so "1" at 3 digits stands for anything in [0.995, 1.005]).
double half_unit(const std::string &printed, double value, int digits) {
    const std::size_t e = printed.find_first_of("eE");
    const std::string mantissa = printed.substr(0, e);
    const int exponent = e == std::string::npos ? 0 : std::atoi(printed.c_str() + e + 1);
    const std::size_t point = mantissa.find('.');
    const int decimals =
        point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    // The exponent shifts the last decimal: "4.67e-21" has 2 decimals, so this is half of 1e-23.
    const double last_shown = 0.5 * std::pow(10.0, exponent - decimals);
    // Zero has no leading digit for the logarithm to find, so only the digits shown count: "0.000"
    // gives 0.0005.
    if (value == 0) {
        return last_shown;
    }
    // For 0.0162 at 3 digits the logarithm rounds down to -2, and -2 - 3 + 1 = -4 gives 0.00005.
    const double significant =
        0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(value))) - digits + 1);
    return std::max(last_shown, significant);
}

} // namespace

// A character loop with three states: inside a comment, inside quotes, or plain. Comments are
// tested first, so a quote within one opens nothing, and a line end within quotes belongs to the
// field. Blank records are dropped.
text_rows read_csv(const std::string &text) {
    text_rows rows;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    bool at_record_start = true;
    bool comment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (comment) {
            if (c == '\n') {
                comment = false;
                at_record_start = true;
            }
            continue;
        }
        // A # opens a comment only as the first character of a record; later in the line, or
        // within quotes, it is data.
        if (at_record_start && c == '#') {
            comment = true;
            continue;
        }
        at_record_start = false;
        if (quoted) {
            // A doubled quote stands for one quote character, and the extra increment skips its
            // second half, which would otherwise close the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        } else if (c == '\n') {
            record.push_back(field);
            field.clear();
            if (!blank(record)) {
                rows.push_back(record);
            }
            record.clear();
            at_record_start = true;
        } else {
            field += c;
        }
    }
    // Takes in a last record without a line end. Testing record as well keeps the empty last field
    // of a text ending in "a,".
    if (!field.empty() || !record.empty()) {
        record.push_back(field);
        if (!blank(record)) {
            rows.push_back(record);
        }
    }
    return rows;
}

// Quotes have no meaning here. Empty lines and lines starting with # are skipped, and a tab at the
// end of a line gives an empty last field: "a", tab, "b", tab makes three fields.
text_rows read_tsv(const std::string &text) {
    text_rows rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> record;
        std::size_t from = 0;
        for (std::size_t tab = line.find('\t'); tab != std::string::npos;
             tab = line.find('\t', from)) {
            record.push_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        record.push_back(line.substr(from));
        rows.push_back(record);
    }
    return rows;
}

// The first row supplies the keys. A row shorter than it lacks the later keys, surplus cells are
// ignored, and of two columns with the same name the later one wins. Without rows the loop does
// not start, so rows[0] is not touched.
std::vector<std::map<std::string, std::string>> named_rows(const text_rows &rows) {
    std::vector<std::map<std::string, std::string>> out;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::map<std::string, std::string> row;
        for (std::size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c) {
            row[rows[0][c]] = rows[r][c];
        }
        out.push_back(row);
    }
    return out;
}

text_rows html_table(const std::string &html, const std::string &css_class, std::size_t index) {
    // The closing quote is part of the search, so the class attribute must be exactly css_class,
    // though other attributes may follow it. Index counts only such tables, from 0, and running
    // out of them gives no rows.
    const std::string open = "<table class=\"" + css_class + "\"";
    std::size_t at = 0;
    for (std::size_t n = 0;; ++n) {
        at = html.find(open, at);
        if (at == std::string::npos) {
            return {};
        }
        if (n == index) {
            break;
        }
        at += open.size();
    }
    const std::size_t end = html.find("</table>", at);
    const std::string table = html.substr(at, end - at);
    // The lazy match stops at the first closing tag, and [\s\S] lets a row span several lines,
    // which a dot would not.
    static const std::regex ROW("<tr[^>]*>([\\s\\S]*?)</tr>");
    static const std::regex CELL("<t[dh][^>]*>([\\s\\S]*?)</t[dh]>");
    static const std::regex TAG("<[^>]*>");
    text_rows rows;
    for (std::sregex_iterator r(table.begin(), table.end(), ROW), stop; r != stop; ++r) {
        // The copy is needed because the cell iterator points into this string and a temporary
        // would be gone. Cells are sought within a row, since the cell pattern would also take
        // "<thead>" for an opening cell tag.
        const std::string row_text = (*r)[1];
        std::vector<std::string> cells;
        for (std::sregex_iterator c(row_text.begin(), row_text.end(), CELL); c != stop; ++c) {
            // Tags go before entities are decoded; the other way round, a decoded "<b>" in the
            // text would be removed as markup. Each tag leaves a space, so "1<br>2" becomes "1 2".
            cells.push_back(decoded(std::regex_replace(std::string((*c)[1]), TAG, " ")));
        }
        rows.push_back(cells);
    }
    return rows;
}

std::vector<std::string> numbers_in(const std::string &text) {
    // A minus directly before a digit is taken as a sign, so "3-5" gives "3" and "-5". A number
    // needs a digit before its point: ".5" gives "5".
    static const std::regex NUMBER("-?[0-9]+(\\.[0-9]*)?([eE][-+]?[0-9]+)?");
    std::vector<std::string> out;
    for (std::sregex_iterator n(text.begin(), text.end(), NUMBER), stop; n != stop; ++n) {
        out.push_back(n->str());
    }
    return out;
}

std::string cell_mismatch(const std::string &cell, const nlohmann::json &expected,
                          print_precision precision, const std::string &separators,
                          const std::vector<std::string> &missing) {
    const auto shown = "'" + cell + "' for " + expected.dump();
    if (expected.is_null()) {
        for (const std::string &word : missing) {
            if (cell == word) {
                return "";
            }
        }
        return shown + ": a missing value printed as a value";
    }
    if (expected.is_boolean()) {
        return cell == (expected.get<bool>() ? "yes" : "no") ? "" : shown;
    }
    if (expected.is_string()) {
        return cell == expected.get<std::string>() ? "" : shown;
    }
    if (expected.is_array()) {
        std::vector<std::string> parts;
        // Each nesting level uses up one separator: with ";|", the cell "1|2;3|4" matches
        // [[1,2],[3,4]]. Once none are left, ';' is used.
        const char separator = separators.empty() ? ';' : separators[0];
        // An empty cell stands for no elements when the array is empty, and for one empty element
        // otherwise, which can match [""] or a missing value.
        if (!cell.empty() || !expected.empty()) {
            std::size_t from = 0;
            for (std::size_t at = cell.find(separator); at != std::string::npos;
                 at = cell.find(separator, from)) {
                parts.push_back(cell.substr(from, at - from));
                from = at + 1;
            }
            parts.push_back(cell.substr(from));
        }
        if (parts.size() != expected.size()) {
            return shown + ": " + std::to_string(parts.size()) + " elements";
        }
        const std::string inner = separators.empty() ? "" : separators.substr(1);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string why = cell_mismatch(parts[i], expected[i], precision, inner, missing);
            if (!why.empty()) {
                return shown + ": element " + std::to_string(i) + " " + why;
            }
        }
        return "";
    }
    const double value = expected.get<double>();
    char *end = nullptr;
    const double printed = std::strtod(cell.c_str(), &end);
    // The whole cell has to be consumed, so "1.5 x" is refused even though strtod reads 1.5 from
    // it.
    if (cell.empty() || end != cell.c_str() + cell.size()) {
        return shown + ": not a number";
    }
    // A shortest print promises to read back as the same double, so no tolerance applies.
    if (precision.shortest) {
        return printed == value ? "" : shown + ": not the same double";
    }
    // A print rounded to the digits shown; the allowance of 1e-9 of it covers the decimal
    // conversion of the bound itself.
    const double allowed = half_unit(cell, printed, precision.digits) * (1 + 1e-9);
    // At 3 digits "0.0162" matches 0.016159, since they differ by 0.000041 and 0.00005 is allowed.
    return std::fabs(printed - value) <= allowed ? "" : shown + ": beyond half a unit of the print";
}

} // namespace mutfreq::test
