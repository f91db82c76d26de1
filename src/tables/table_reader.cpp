/*
 * Turns files, standard input or a text in memory into one table_input. Raw bytes are read under
 * the size limits and hashed, then the first line with content decides the layout: a number leads
 * to the batch record reader, a header to the long or the wide table reader. The sources of one
 * call share a single table_reading, into which rows and problems are gathered, so a bad source
 * does not stop the next one. finish_reading runs once, after the last source, and the provenance
 * list is attached to its result.
 */
#include "tables/table_reader.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tables/cell_values.hpp"
#include "tables/delimited_text.hpp"
#include "tables/sha256.hpp"
#include "tables/table_assembly.hpp"

namespace mutfreq {
namespace {

// The name of standard input in messages.
constexpr const char *STDIN_NAME = "<stdin>";

// A line that holds nothing: blanks and delimiters only (spreadsheets export empty rows as a row
// of delimiters).
bool is_empty_line(std::string_view line) {
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != ',' && c != ';' && c != '\r') {
            return false;
        }
    }
    return true;
}

// The first line that is neither empty nor a comment: its offset and number; false if none.
bool find_first_line(std::string_view text, std::size_t &offset, std::int64_t &line) {
    // CR, LF and CR LF each end a line. On failure offset is left as it was, although line has
    // been counted up.
    std::size_t at = 0;
    line = 1;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
            ++end;
        }
        const std::string_view content = text.substr(at, end - at);
        const std::string_view trimmed = trim_blanks(content);
        // The emptiness test comes first because front() needs at least one character left after
        // trimming.
        if (!is_empty_line(content) && trimmed.front() != '#') {
            offset = at;
            return true;
        }
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n') {
            ++end;
        }
        at = end + 1;
        ++line;
    }
    return false;
}

// A batch record starts with a number: its first token begins with a digit, or with a sign or a
// point before one.
bool starts_with_number(std::string_view line) {
    line = trim_blanks(line);
    std::size_t i = 0;
    // Up to two leading characters are skipped, so that -.5 counts as a number: the sign and the
    // point go, and the 5 decides.
    while (i < line.size() && i < 2 && (line[i] == '+' || line[i] == '-' || line[i] == '.')) {
        ++i;
    }
    return i < line.size() && line[i] >= '0' && line[i] <= '9';
}

void read_text(table_reading &reading, std::size_t file, std::string_view text,
               const read_options &options) {
    if (text.starts_with("\xff\xfe") || text.starts_with("\xfe\xff")) {
        report(reading, input_place{file, 1},
               "the file is UTF-16 text; save it as UTF-8 (or CSV UTF-8)");
        return;
    }
    // Left in place, the mark would hide a leading digit from starts_with_number and become part
    // of the first header name.
    if (text.starts_with("\xef\xbb\xbf")) {
        text.remove_prefix(3);
    }
    std::size_t offset = 0;
    std::int64_t line = 0;
    if (!find_first_line(text, offset, line)) {
        report(reading, input_place{file, 0},
               "holds no data (it is empty or has only blank and comment lines)");
        return;
    }
    if (starts_with_number(text.substr(offset))) {
        read_classic_records(reading, file, text);
        return;
    }

    // Detection begins at the header, so that commas or tabs in the comment lines above it have no
    // say.
    const char delimiter =
        options.delimiter != 0 ? options.delimiter : detect_delimiter(text.substr(offset));
    reading.delimiters[file] = delimiter;
    // The cursor starts on the header line with its true number. Reading the header moves it on,
    // and the table readers take it over from there.
    delimited_cursor cursor{text, delimiter, offset, line};
    std::vector<text_field> header;
    const record_result first = next_record(cursor, MAX_COLUMNS, header);
    if (first.status == record_status::open_quote) {
        report(reading, input_place{file, first.open_quote_line},
               "a quoted field is not closed before the end of the file");
        return;
    }
    if (first.more_fields) {
        report(reading, input_place{file, line},
               "the header has more than " + std::to_string(MAX_COLUMNS) + " columns");
        return;
    }
    // A lone field holding semicolons shows that the wrong delimiter was used. Passed on, it would
    // be taken for a wide table of one column.
    if (header.size() == 1 && delimiter != ';' &&
        header.front().value.find(';') != std::string::npos) {
        report(reading, input_place{file, line},
               std::string("the header is one field holding semicolons, read with the ") +
                   delimiter_name(delimiter) +
                   " as delimiter: a semicolon-separated file needs --delimiter semicolon (or "
                   "auto)");
        return;
    }
    bool has_allele_column = false;
    for (const text_field &field : header) {
        has_allele_column =
            has_allele_column || lower_case(trim_header_cell(field.value)) == "allele";
    }
    if (has_allele_column) {
        read_long_table(reading, file, cursor, header);
    } else {
        read_wide_table(reading, file, cursor, header);
    }
}

} // namespace

// bytes should be empty on entry: its size counts towards the file limit, and its emptiness marks
// the first block. After a failure it may hold the part read so far.
bool read_capped_stream(std::FILE *stream, std::string &bytes, std::string &reason,
                        bool traces_whole) {
    char buffer[1 << 16];
    std::size_t line_bytes = 0;
    std::int64_t line = 1;
    bool lines = true;
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream);
        if (traces_whole && bytes.empty() && got >= 4 && std::memcmp(buffer, "ABIF", 4) == 0) {
            lines = false;
        }
        for (std::size_t i = 0; lines && i < got; ++i) {
            if (buffer[i] == '\n' || buffer[i] == '\r') {
                // CR and LF both restart the length, but LF alone raises the number, so that CR LF
                // counts as one line.
                line += buffer[i] == '\n' ? 1 : 0;
                line_bytes = 0;
            } else if (++line_bytes > MAX_LINE_BYTES) {
                reason = "line " + std::to_string(line) + " is longer than " +
                         std::to_string(MAX_LINE_BYTES) + " bytes (1 MiB), the limit of a line";
                return false;
            }
        }
        // Checked before appending, so bytes itself stays within the limit; a file of exactly that
        // size passes.
        if (bytes.size() + got > MAX_FILE_BYTES) {
            reason = "it is larger than " + std::to_string(MAX_FILE_BYTES) +
                     " bytes (256 MiB), the limit of an input file";
            return false;
        }
        bytes.append(buffer, got);
        // A short block means the end or an error, which ferror tells apart below. A file of
        // 131072 bytes fills two blocks and ends on a third read of 0 bytes.
        if (got < sizeof buffer) {
            break;
        }
    }
    if (std::ferror(stream)) {
        reason = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    return true;
}

table_input read_table_text(const std::string &name, std::string_view text,
                            const read_options &options) {
    table_reading reading;
    const std::size_t file = add_file(reading, name);
    read_text(reading, file, text, options);
    table_input result = finish_reading(reading);
    // The digest covers the text as passed in, byte-order mark included, because read_text strips
    // the mark from its own view.
    result.files.push_back(input_file_info{name, sha256_hex(text), text.size()});
    return result;
}

table_input read_table_files(const std::vector<std::string> &paths, const read_options &options) {
    table_reading reading;
    std::vector<input_file_info> files;
    bool stdin_read = false;
    for (const std::string &path : paths) {
        const bool is_stdin = path == "-";
        const std::size_t file = add_file(reading, is_stdin ? STDIN_NAME : path);
        if (is_stdin && stdin_read) {
            report(reading, input_place{file, 0}, "standard input can be read only once");
            continue;
        }
        std::string bytes;
        std::string reason;
        bool read = false;
        if (is_stdin) {
            stdin_read = true;
            read = read_capped_stream(stdin, bytes, reason);
        } else if (std::FILE *stream = std::fopen(path.c_str(), "rb")) {
            read = read_capped_stream(stream, bytes, reason);
            std::fclose(stream);
        } else {
            reason = std::string("cannot be read: ") + std::strerror(errno);
        }
        if (!read) {
            report(reading, input_place{file, 0}, reason);
            continue;
        }
        const std::string digest = sha256_hex(bytes);
        bool repeated = false;
        // Compared before the new entry is added, or each file would match itself.
        for (const input_file_info &earlier : files) {
            // An unknown digest (empty: the page's, for bytes it did not hash) tells nothing.
            if (!digest.empty() && earlier.sha256_hex == digest && earlier.bytes == bytes.size()) {
                // Read twice, every run of every subject would count twice and its intervals
                // would narrow for nothing.
                report(reading, input_place{file, 0},
                       "has the same content as " +
                           escape_controls(earlier.name == "-" ? STDIN_NAME : earlier.name) +
                           ", given before it; each file may be given once");
                repeated = true;
                break;
            }
        }
        // A repeated file is still listed in the provenance, but its rows are not read.
        files.push_back(input_file_info{path, digest, bytes.size()});
        if (repeated) {
            continue;
        }
        read_text(reading, file, bytes, options);
    }
    table_input result = finish_reading(reading);
    result.files = std::move(files);
    return result;
}

} // namespace mutfreq
