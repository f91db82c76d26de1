/*
 * Turns the fields of table rows and headers into checked values and puts every refusal, with its
 * file and line, into the shared table_reading. A cell reader reports one problem and returns
 * false, or fills its out parameter and returns true, so a caller can go on to the next cell and
 * gather several problems from one row. The ge reader and the shape check also look up the file's
 * delimiter in the reading, which must be set before rows are read. The wells value feeds the
 * limit on seen counts, so it has to be read first.
 */
#include "tables/row_cells.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "state/data_set.hpp"
#include "tables/cell_values.hpp"

namespace mutfreq {
namespace {

// Takes a finished message, so its text is built before the call. read_count_cell hands a lambda
// to report_lazily for its value messages instead.
void report_at(table_reading &reading, std::size_t file, const text_field &field,
               std::string message) {
    report(reading, input_place{file, field.line}, std::move(message));
}

std::string column_value(const std::string &column, const text_field &field) {
    return "column '" + column + "': " + quote_for_message(trim_blanks(field.value));
}

// A header that starts like a number was meant as an allele size.
bool looks_like_size(std::string_view name) {
    // One sign is skipped, so "+94" and "-5" count as sizes while a lone "-" does not. Only the
    // first digit is looked at: "94bp" passes here too, and scan_header then reports it as a bad
    // size instead of merely warning.
    if (!name.empty() && (name.front() == '+' || name.front() == '-')) {
        name.remove_prefix(1);
    }
    return !name.empty() && name.front() >= '0' && name.front() <= '9';
}

} // namespace

bool check_row_shape(table_reading &reading, std::size_t file, const std::vector<text_field> &row,
                     std::size_t fields, std::size_t header_fields) {
    if (fields == header_fields) {
        return true;
    }
    // The line comes from the first field, so the row must hold at least one even when the count
    // is wrong.
    report(reading, input_place{file, row.front().line},
           "line " + std::to_string(row.front().line) + " has " + std::to_string(fields) +
               " field" + (fields == 1 ? "" : "s") + "; the header has " +
               std::to_string(header_fields) + " (" + delimiter_name(reading.delimiters[file]) +
               "-separated)");
    return false;
}

void pad_row(std::vector<text_field> &row, std::size_t columns) {
    // The row must not be empty, since back() needs a field. A row of 3 padded to 5 gains two
    // empty fields on this line, which is where a later "is empty" message will point; a row
    // already long enough is unchanged.
    const std::int64_t last_line = row.back().line;
    while (row.size() < columns) {
        row.push_back(text_field{std::string(), last_line, false});
    }
}

// Quoting makes no difference here: a quoted field of blanks is still blank, and so is a row
// without fields.
bool row_is_blank(const std::vector<text_field> &row) {
    for (const text_field &field : row) {
        if (!trim_blanks(field.value).empty()) {
            return false;
        }
    }
    return true;
}

bool read_subject_cell(table_reading &reading, std::size_t file, const text_field &field,
                       std::string &name) {
    // Quotes keep outer blanks as part of the name, so a quoted "A " and a plain A are different
    // subjects. The name is overwritten even when it is then refused.
    name = field.quoted ? field.value : std::string(trim_blanks(field.value));
    if (name.empty()) {
        report_at(reading, file, field, "column 'subject' is empty");
        return false;
    }
    // Checked before the search for control characters, which works on code points and so needs
    // well-formed text.
    if (!is_utf8(name)) {
        report_at(reading, file, field,
                  "column 'subject': " + quote_for_message(name) +
                      " is not UTF-8 text (save the file as UTF-8)");
        return false;
    }
    // A control character would reach the outputs and act on a terminal (ESC, BEL) or on what a
    // reader sees (a bidi override turns "evil txt.exe" around); the name is refused, not cleaned.
    if (const std::optional<char32_t> control = find_control_code_point(name)) {
        // The name itself is not shown: the character would act on the terminal here too.
        report_at(reading, file, field,
                  "column 'subject': the name holds the control character " +
                      code_point_name(*control) + "; a name must be printable text");
        return false;
    }
    return true;
}

bool read_ge_cell(table_reading &reading, std::size_t file, const text_field &field, double &ge) {
    // A semicolon-separated file comes from a locale that writes one half as 0,5.
    const bool decimal_comma = reading.delimiters[file] == ';';
    std::string text = field.value;
    // Only a lone comma with no point is taken as the decimal sign: "0,5" becomes "0.5", while
    // "1,234.5" and "1,2,3" go to the parser as written. The change is made on a copy, so messages
    // quote the cell as the user wrote it.
    if (decimal_comma && text.find('.') == std::string::npos &&
        std::count(text.begin(), text.end(), ',') == 1) {
        text[text.find(',')] = '.';
    }
    switch (parse_real(text, ge)) {
    case number_status::empty:
        report_at(reading, file, field, "column 'ge' is empty");
        return false;
    case number_status::malformed:
        report_at(reading, file, field,
                  column_value("ge", field) + " is not a number" +
                      (!decimal_comma && text.find(',') != std::string::npos
                           ? " (a decimal comma is read only in a semicolon-separated file; "
                             "write a decimal point)"
                           : ""));
        return false;
    // Leaves the switch for the message at the end, which a parsed number refused by valid_ge
    // shares.
    case number_status::out_of_range:
        break;
    case number_status::ok:
        if (valid_ge(ge)) {
            return true;
        }
        break;
    }
    report_at(reading, file, field, column_value("ge", field) + " is not a finite number above 0");
    return false;
}

bool read_wells_cell(table_reading &reading, std::size_t file, const text_field &field,
                     std::int32_t &wells) {
    switch (parse_whole(field.value, wells)) {
    case number_status::empty:
        report_at(reading, file, field, "column 'wells' is empty");
        return false;
    case number_status::malformed:
        report_at(reading, file, field, column_value("wells", field) + " is not a whole number");
        return false;
    case number_status::out_of_range:
        report_at(reading, file, field, column_value("wells", field) + " is out of range");
        return false;
    case number_status::ok:
        break;
    }
    // A cell of 0 or -3 parses and is refused only here, after the number was read.
    // read_count_cell treats any wells value not above 0 as unknown, so the row's counts can still
    // be checked.
    if (!valid_wells(wells)) {
        report_at(reading, file, field, column_value("wells", field) + " must be at least 1");
        return false;
    }
    return true;
}

bool read_count_cell(table_reading &reading, std::size_t file, const text_field &field,
                     const std::string &column, std::int32_t wells, std::int32_t &count) {
    // Parsed into a local, so that count stays 0 on every path that returns false.
    std::int32_t value = 0;
    count = 0;
    switch (parse_whole(field.value, value)) {
    case number_status::empty:
        report_at(reading, file, field, "column '" + column + "' is empty");
        return false;
    case number_status::malformed:
        // The lambda captures by reference, so it must run before this function returns.
        report_lazily(reading, input_place{file, field.line},
                      [&] { return column_value(column, field) + " is not a whole number"; });
        return false;
    case number_status::out_of_range:
        report_lazily(reading, input_place{file, field.line},
                      [&] { return column_value(column, field) + " is out of range"; });
        return false;
    case number_status::ok:
        break;
    }
    // Against wells that could not be read (0) only the lower bound is checked.
    if (!valid_seen_count(value, wells > 0 ? wells : INT32_MAX)) {
        report_lazily(reading, input_place{file, field.line}, [&] {
            return column_value(column, field) +
                   (value < 0 ? std::string(" is below 0")
                              : " is more than the " + std::to_string(wells) + " wells of the run");
        });
        return false;
    }
    count = value;
    return true;
}

bool scan_header(table_reading &reading, std::size_t file, const std::vector<text_field> &header,
                 bool with_alleles, header_columns &columns) {
    // The reading may already hold problems from elsewhere; comparing with this count tells
    // whether this header added any.
    const std::size_t problems_before = reading.problems_found;
    // The name positions are reset here, but alleles is only appended to, so it should be empty on
    // entry.
    columns.named.assign(columns.names.size(), SIZE_MAX);
    std::unordered_map<std::int32_t, std::size_t> column_of_size;
    const std::int64_t line = header.front().line;
    for (std::size_t column = 0; column < header.size(); ++column) {
        const text_field &field = header[column];
        const std::string_view cell = trim_header_cell(field.value);
        const std::string name = lower_case(cell);
        bool matched = false;
        for (std::size_t i = 0; i < columns.names.size(); ++i) {
            if (name == columns.names[i]) {
                matched = true;
                // The first column of a repeated name is kept. Messages count columns from 1:
                // indexes 0 and 3 are shown as 1 and 4.
                if (columns.named[i] != SIZE_MAX) {
                    report_at(reading, file, field,
                              "column '" + name + "' appears twice in the header (columns " +
                                  std::to_string(columns.named[i] + 1) + " and " +
                                  std::to_string(column + 1) + ")");
                } else {
                    columns.named[i] = column;
                }
            }
        }
        // A named column is never tried as a size, and without alleles an unknown column is passed
        // over silently.
        if (matched || !with_alleles) {
            continue;
        }
        if (!looks_like_size(name)) {
            // An unnamed column, such as one made by a delimiter at the line's end, is skipped
            // without a warning.
            if (!name.empty()) {
                warn(reading, input_place{file, field.line},
                     "column " + std::to_string(column + 1) + " of the header, " +
                         quote_for_message(cell) +
                         ", is neither a column of the wide layout nor an allele size; its cells "
                         "are ignored");
            }
            continue;
        }
        std::int32_t size = 0;
        // A header such as "94.5" is a problem and not a warning, so a column meant as an allele
        // is not dropped unnoticed.
        if (parse_whole(name, size) != number_status::ok) {
            report_at(reading, file, field,
                      "column " + std::to_string(column + 1) + " of the header: " +
                          quote_for_message(cell) + " is not an allele size (a whole number)");
            continue;
        }
        // Keyed by the number and not by its text, so two spellings of one size collide. The
        // earlier column stays in the map for the message.
        const auto [earlier, made] = column_of_size.try_emplace(size, column);
        if (!made) {
            report_at(reading, file, field,
                      "allele " + std::to_string(size) + " has two columns in the header (" +
                          std::to_string(earlier->second + 1) + " and " +
                          std::to_string(column + 1) + ")");
            continue;
        }
        columns.alleles.emplace_back(column, size);
    }
    // Adding to i avoids an unsigned subtraction that would wrap if optional exceeded the number
    // of names. With 4 names and 1 optional, indexes 0 to 2 are required.
    for (std::size_t i = 0; i + columns.optional < columns.names.size(); ++i) {
        if (columns.named[i] == SIZE_MAX) {
            report(reading, input_place{file, line},
                   std::string("the header has no '") + columns.names[i] + "' column");
        }
    }
    // Stays quiet after any other header problem, since a misspelt size may be the very reason
    // that no allele column was found.
    if (with_alleles && columns.alleles.empty() && reading.problems_found == problems_before) {
        report(reading, input_place{file, line},
               "the header has no allele columns (columns named by allele size, such as 94)");
    }
    return reading.problems_found == problems_before;
}

} // namespace mutfreq
