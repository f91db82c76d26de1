// The covariates of a cohort: a table with one row per subject, a `subject` column naming it (as
// the count tables name it) and any other columns, read under the table readers' rules (comma-,
// tab- or semicolon-separated, the delimiter detected from the header unless forced, quoted as
// RFC 4180, '#' comment lines, CR LF line ends and a UTF-8 byte-order mark accepted, at most
// MAX_LINE_BYTES a line and MAX_FILE_BYTES a file; tables/table_reader.hpp).
//
// The reader checks the table's shape only: a header with a `subject` column (matched without
// regard to case) and no name twice, every row of the header's fields, every subject named once
// and as a name may be written. What a cell means (a number, a factor's level) is decided by the
// formula that uses its column (model/design.hpp). Problems come back as values with their file
// and line; nothing is printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tables/delimited_text.hpp"
#include "tables/table_reader.hpp"

namespace mutfreq {

struct covariate_row {
    std::string subject;
    std::int64_t line = 0;         // where the row starts
    std::vector<text_field> cells; // one per column of the header, `subject`'s included
};

struct covariate_table {
    std::string file; // as messages name it ("<stdin>" for standard input)
    std::int64_t header_line = 0;
    char delimiter = ',';             // as read: a semicolon table's reals may have decimal commas
    std::vector<std::string> columns; // the header's names, without their outer blanks
    std::size_t subject_column = 0;
    std::vector<covariate_row> rows; // in the file's order
};

struct covariate_reading {
    covariate_table table;               // not to be used if problems
    std::vector<input_problem> problems; // in line order, at most MAX_LISTED_PROBLEMS and a note
    input_file_info file;
};

// The covariates in `text`, `name` standing for the file in messages; `delimiter` 0: detected.
covariate_reading read_covariates_text(const std::string &name, std::string_view text,
                                       char delimiter);

// The covariates of the file at `path` ("-": standard input).
covariate_reading read_covariates_file(const std::string &path, char delimiter);

// The column named `name` exactly (as a formula names it), or SIZE_MAX.
std::size_t find_covariate_column(const covariate_table &table, std::string_view name);

} // namespace mutfreq
