/*
 * Turns the text of a covariate table into named columns and one row per subject, collecting
 * problems in a list instead of stopping at the first. A file or standard input is first read
 * whole into memory, then parsed by the same path as text handed in directly: the header is
 * located and checked, and the rows follow from the same cursor. A problem in the header ends the
 * work before any row is read, since rows are measured against its columns. Rows that passed stay
 * in the table even when others were refused, so a caller must look at the problems before using
 * it.
 */
#include "model/covariates.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "tables/cell_values.hpp"
#include "tables/sha256.hpp"

namespace mutfreq {
namespace {

// The name of standard input in messages, as the table readers give it.
constexpr const char *STDIN_NAME = "<stdin>";

// Bytes of a subject's name: the count tables' limit, so that every subject they can name can
// be named here.
constexpr std::size_t MAX_SUBJECT_BYTES = 4096;

// `found` counts every problem while `kept` stops growing at MAX_LISTED_PROBLEMS, so a badly
// broken file gives a bounded list and still an exact total.
struct problem_list {
    std::string file;
    std::vector<input_problem> kept;
    std::size_t found = 0;

    void add(std::int64_t line, std::string message) {
        ++found;
        if (kept.size() < MAX_LISTED_PROBLEMS) {
            kept.push_back(input_problem{file, line, std::move(message)});
        }
    }

    // Call once, last: the list is moved out. The count of listed problems is put into the text
    // before the summary is appended, so the summary doesn't count itself.
    std::vector<input_problem> finish() {
        const std::size_t more = found - kept.size();
        if (more > 0) {
            kept.push_back(input_problem{
                "", 0,
                std::to_string(more) + " more problem" + (more == 1 ? " was" : "s were") +
                    " found; the first " + std::to_string(kept.size()) + " are listed above"});
        }
        return std::move(kept);
    }
};

// The offset and line of the first line that is neither blank nor a comment; false if none.
bool find_header(std::string_view text, std::size_t &at, std::int64_t &line) {
    at = 0;
    line = 1;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
            ++end;
        }
        const std::string_view content = trim_blanks(text.substr(at, end - at));
        // A row of bare delimiters such as ";;;" counts as blank too, so empty spreadsheet rows
        // above the header are skipped.
        if (!content.empty() && content.find_first_not_of(",;\t ") != std::string_view::npos &&
            content.front() != '#') {
            return true;
        }
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') {
            ++end;
        }
        at = end + 1;
        ++line;
    }
    return false;
}

// A subject's name as the count tables take one: as written when quoted, else without its outer
// blanks; not empty, UTF-8, no control character. The problem in words, or nothing.
std::optional<std::string> subject_problem(const text_field &field, std::string &name) {
    // Quotes keep outer blanks, so " A1" in quotes and a bare A1 are two different subjects.
    const std::string_view text = field.quoted ? field.value : trim_blanks(field.value);
    if (text.empty()) {
        return "column 'subject' is empty";
    }
    if (text.size() > MAX_SUBJECT_BYTES) {
        return "column 'subject': the name has " + std::to_string(text.size()) +
               " bytes, more than the " + std::to_string(MAX_SUBJECT_BYTES) + " a name may have";
    }
    if (!is_utf8(text)) {
        return "column 'subject': " + quote_for_message(text) + " is not UTF-8 text";
    }
    if (const std::optional<char32_t> control = find_control_code_point(text)) {
        return "column 'subject': the name holds the control character " +
               code_point_name(*control) + "; a name must be printable text";
    }
    name = std::string(text);
    return std::nullopt;
}

// Expects the cursor just past the header and `table.columns` complete. A refused row is logged
// and skipped, so one pass reports the problems of many rows.
void read_rows(problem_list &log, delimited_cursor &cursor, covariate_table &table) {
    const std::size_t columns = table.columns.size();
    std::unordered_map<std::string, std::int64_t> first_line;
    std::vector<text_field> row;
    for (;;) {
        // One field more than the header has is asked for, so that the surplus field of a trailing
        // delimiter can be examined. With three columns, "a,1,2," is accepted and cut back to
        // three fields, while "a,1,2,x" is refused.
        const record_result next = next_record(cursor, columns + 1, row);
        if (next.status == record_status::end_of_text) {
            return;
        }
        // An open quote has swallowed the rest of the text, so there is no later row to go on
        // with.
        if (next.status == record_status::open_quote) {
            log.add(next.open_quote_line,
                    "a quoted field is not closed before the end of the file");
            return;
        }
        if (next.blank) {
            continue;
        }
        const std::int64_t line = row.front().line;
        // A delimiter at the end of every line (some exports write one) is one empty field more.
        const bool trailing_delimiter = next.field_count == columns + 1 && !next.more_fields &&
                                        trim_blanks(row.back().value).empty();
        if (next.field_count != columns && !trailing_delimiter) {
            log.add(line, "line " + std::to_string(line) + " has " +
                              std::to_string(next.field_count) + " field" +
                              (next.field_count == 1 ? "" : "s") + "; the header has " +
                              std::to_string(columns) + " (" + delimiter_name(cursor.delimiter) +
                              "-separated)");
            continue;
        }
        row.resize(columns);
        covariate_row read{"", line, row};
        if (const std::optional<std::string> problem =
                subject_problem(row[table.subject_column], read.subject)) {
            // The subject's own line is given, which can differ from the row's first line when an
            // earlier quoted field spans lines.
            log.add(row[table.subject_column].line, *problem);
            continue;
        }
        const auto [earlier, fresh] = first_line.emplace(read.subject, line);
        if (!fresh) {
            // Two rows of covariates for one subject: which one the model should use is not
            // for the program to guess.
            log.add(line, "subject " + quote_for_message(read.subject) +
                              " has covariates on line " + std::to_string(earlier->second) +
                              " already; each subject has one row");
            continue;
        }
        table.rows.push_back(std::move(read));
    }
}

void read_table(problem_list &log, std::string_view text, char delimiter, covariate_table &table) {
    if (text.starts_with("\xff\xfe") || text.starts_with("\xfe\xff")) {
        log.add(1, "the file is UTF-16 text; save it as UTF-8 (or CSV UTF-8)");
        return;
    }
    // The byte order mark would otherwise become part of the first header field. Offsets from here
    // on count from the text after it.
    if (text.starts_with("\xef\xbb\xbf")) {
        text.remove_prefix(3);
    }
    std::size_t at = 0;
    std::int64_t line = 0;
    if (!find_header(text, at, line)) {
        log.add(0, "holds no data (it is empty or has only blank and comment lines)");
        return;
    }
    // Zero asks for detection, which sees the text from the header on, so that punctuation in
    // leading comments has no say.
    table.delimiter = delimiter != 0 ? delimiter : detect_delimiter(text.substr(at));
    table.header_line = line;
    delimited_cursor cursor{text, table.delimiter, at, line};
    std::vector<text_field> header;
    const record_result first = next_record(cursor, MAX_COLUMNS, header);
    if (first.status == record_status::open_quote) {
        log.add(first.open_quote_line, "a quoted field is not closed before the end of the file");
        return;
    }
    if (first.more_fields) {
        log.add(line, "the header has more than " + std::to_string(MAX_COLUMNS) + " columns");
        return;
    }
    std::size_t subject = SIZE_MAX;
    for (std::size_t c = 0; c < header.size(); ++c) {
        const std::string name(trim_header_cell(header[c].value));
        for (std::size_t earlier = 0; earlier < c; ++earlier) {
            // The comparison is exact, so "Dose" and "dose" are two columns, and unnamed columns
            // may repeat.
            if (table.columns[earlier] == name && !name.empty()) {
                log.add(line, "the header names column " + quote_for_message(name) +
                                  " twice (columns " + std::to_string(earlier + 1) + " and " +
                                  std::to_string(c + 1) + ")");
            }
        }
        // A column's name reaches every output as a coefficient's name: a control character
        // would act on a terminal or reorder what a reader sees.
        if (!is_utf8(name)) {
            log.add(line, "column " + std::to_string(c + 1) + " of the header is not UTF-8 text");
        } else if (const std::optional<char32_t> control = find_control_code_point(name)) {
            log.add(line, "column " + std::to_string(c + 1) +
                              " of the header holds the control character " +
                              code_point_name(*control) + "; a name must be printable text");
        }
        // Matched in any letter case; the first such column is taken.
        if (lower_case(name) == "subject" && subject == SIZE_MAX) {
            subject = c;
        }
        // Added even when a problem was logged, so that indexes in `table.columns` stay those of
        // the header's fields.
        table.columns.push_back(name);
    }
    if (subject == SIZE_MAX) {
        log.add(line, std::string("the covariates need a column 'subject' naming each subject as "
                                  "the count tables do (the header is read as ") +
                          delimiter_name(table.delimiter) + "-separated)");
        return;
    }
    table.subject_column = subject;
    if (log.found > 0) {
        return;
    }
    read_rows(log, cursor, table);
    // Said only when nothing else was logged: a table whose rows were all refused already has its
    // reasons.
    if (log.found == 0 && table.rows.empty()) {
        log.add(line, "the covariates have a header and no row");
    }
}

} // namespace

covariate_reading read_covariates_text(const std::string &name, std::string_view text,
                                       char delimiter) {
    covariate_reading reading;
    reading.table.file = name;
    problem_list log{name, {}, 0};
    read_table(log, text, delimiter, reading.table);
    reading.problems = log.finish();
    // Hash and size cover the text as passed in, byte order mark included, and are filled in even
    // when there are problems.
    reading.file = input_file_info{name, sha256_hex(text), text.size()};
    return reading;
}

covariate_reading read_covariates_file(const std::string &path, char delimiter) {
    const bool is_stdin = path == "-";
    std::string bytes;
    std::string reason;
    bool read = false;
    if (is_stdin) {
        read = read_capped_stream(stdin, bytes, reason);
    } else if (std::FILE *stream = std::fopen(path.c_str(), "rb")) {
        read = read_capped_stream(stream, bytes, reason);
        std::fclose(stream);
    } else {
        reason = std::string("cannot be read: ") + std::strerror(errno);
    }
    const std::string name = is_stdin ? STDIN_NAME : path;
    if (!read) {
        covariate_reading reading;
        reading.table.file = name;
        reading.problems.push_back(input_problem{name, 0, reason});
        reading.file = input_file_info{path, "", bytes.size()};
        return reading;
    }
    covariate_reading reading = read_covariates_text(name, bytes, delimiter);
    // Messages say "<stdin>", but the file record keeps the path as given, "-".
    reading.file.name = path;
    return reading;
}

// Exact match, letter case included, giving the first column of that name. SIZE_MAX means there is
// none and must be tested for before indexing.
std::size_t find_covariate_column(const covariate_table &table, std::string_view name) {
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        if (table.columns[c] == name) {
            return c;
        }
    }
    return SIZE_MAX;
}

} // namespace mutfreq
