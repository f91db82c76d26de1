// The cells of a table row that the wide and the long layout share, each read and checked with a
// message naming its column and its value: the subject, ge, wells and a seen count. The header
// scan both layouts share is here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tables/delimited_text.hpp"
#include "tables/table_assembly.hpp"

namespace mutfreq {

// A row of `fields` fields in a table whose header has `header_fields`: true if they agree; else
// reports "line 4 has 13 fields; the header has 12" on the row's line and returns false. A row of
// the wrong shape is skipped whole: its cells are in the wrong columns, and every complaint about
// them would blame the wrong thing.
bool check_row_shape(table_reading &reading, std::size_t file, const std::vector<text_field> &row,
                     std::size_t fields, std::size_t header_fields);

// Pads a row that ended early with empty fields (on its last line) up to `columns` fields.
void pad_row(std::vector<text_field> &row, std::size_t columns);

// True if no kept field of the row holds anything but blanks.
bool row_is_blank(const std::vector<text_field> &row);

// The subject's name: the field as written when quoted, without its outer blanks otherwise. False
// (after reporting) when empty or not UTF-8.
bool read_subject_cell(table_reading &reading, std::size_t file, const text_field &field,
                       std::string &name);

// ge: finite and above 0.
bool read_ge_cell(table_reading &reading, std::size_t file, const text_field &field, double &ge);

// wells: a whole number, at least 1.
bool read_wells_cell(table_reading &reading, std::size_t file, const text_field &field,
                     std::int32_t &wells);

// A seen count in column `column` (its name as messages show it): a whole number from 0 to the
// run's wells (when known, wells > 0). `count` is 0 unless it was read.
bool read_count_cell(table_reading &reading, std::size_t file, const text_field &field,
                     const std::string &column, std::int32_t wells, std::int32_t &count);

// The columns of a header: the named ones looked for and the allele-size ones (wide layout).
struct header_columns {
    std::vector<const char *> names; // looked for, lower case
    std::size_t optional = 0;        // the last `optional` names may be absent
    std::vector<std::size_t> named;  // column of each name, SIZE_MAX if absent
    std::vector<std::pair<std::size_t, std::int32_t>> alleles; // (column, size), in column order
};

// Finds the named columns and, if `with_alleles`, the columns named by a whole number; reports a
// name given twice, a size given twice, a header that looks like a size but is not one, and every
// name missing but the optional ones; warns of any other non-empty cell of a wide header. Header
// cells are matched without their blanks and Unicode spaces. False if anything was reported.
bool scan_header(table_reading &reading, std::size_t file, const std::vector<text_field> &header,
                 bool with_alleles, header_columns &columns);

} // namespace mutfreq
