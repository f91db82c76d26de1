#include "tables/peak_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "support/failure.hpp"
#include "support/limits.hpp"
#include "tables/cell_values.hpp"
#include "tables/delimited_text.hpp"
#include "tables/dye_names.hpp"
#include "tables/sha256.hpp"

namespace mutfreq {
namespace {

// Stands for "-" in messages; read_peak_files puts the path as given back into the list of files.
constexpr const char *STDIN_NAME = "<stdin>";

// The names under which the columns appear, compared after normalised_name(); the first found in
// a header is used. The sizing software's versions write the sample column as 'Sample File Name',
// 'Sample File' or 'Sample Name' (the free tools 'Sample Filename', the same once blanks are
// dropped), the peak number as 'Dye/Sample Peak' with or without a number suffix ('Dye, Sample
// Peak' in the free tools), and the size and height with their units.
const std::vector<std::vector<std::string>> PEAK_COLUMNS = {
    {"samplefilename", "samplefile", "filename", "samplename", "sample"},
    {"size", "size(bp)", "sizebp", "size[bp]", "estsize", "est.size", "fragmentsize"},
    {"height", "height(rfu)", "heightrfu", "peakheight", "height[rfu]"},
    {"dye/samplepeak", "dye/samplepeakno", "dye/samplepeakno.", "dye/samplepeaknumber",
     "dyesamplepeak", "dye,samplepeak", "dye/peak"},
    {"marker", "markername", "locus"},
    {"dyecolor", "dyecolour", "dye"},
};
enum peak_column { SAMPLE, SIZE, HEIGHT, DYE_PEAK, MARKER, DYE_COLOUR };

const std::vector<std::vector<std::string>> SHEET_COLUMNS = {
    {"sample", "samplename", "samplefilename"},
    {"subject"},
    {"run"},
    {"ge"},
    {"progenitors"},
    {"position", "well"},
    {"plate"},
};
enum sheet_column { S_SAMPLE, S_SUBJECT, S_RUN, S_GE, S_PROGENITORS, S_POSITION, S_PLATE };

// Lower case without blanks and underscores: "Sample File Name" and "sample_file_name" alike.
std::string normalised_name(std::string_view text) {
    std::string name;
    for (const char c : lower_case(trim_blanks(text))) {
        if (c != ' ' && c != '_' && c != '\t') {
            name += c;
        }
    }
    return name;
}

// Problems in reading order, the first MAX_LISTED_PROBLEMS kept.
struct problem_log {
    // Must be filled before the first add, which looks the name up by file index.
    std::vector<std::string> file_names;
    std::vector<std::pair<std::size_t, input_problem>> kept; // (file index, problem)
    std::size_t found = 0;

    void add(std::size_t file, std::int64_t line, std::string message) {
        // Counts beyond the limit too; finish_problems takes the difference to say how many were
        // left out.
        ++found;
        if (kept.size() < MAX_LISTED_PROBLEMS) {
            kept.push_back({file, input_problem{file_names[file], line, std::move(message)}});
        }
    }
};

std::vector<input_problem> finish_problems(problem_log &log) {
    // Problems are logged out of order, as read_all goes back to earlier files when it matches
    // samples. The stable sort keeps the logged order for problems on one line.
    std::stable_sort(log.kept.begin(), log.kept.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second.line < b.second.line;
    });
    std::vector<input_problem> problems;
    for (auto &[file, problem] : log.kept) {
        problems.push_back(std::move(problem));
    }
    // The loop moved the problems out but left the length of kept as it was, so the difference
    // holds: 53 found and 50 kept gives 3 more.
    const std::size_t more = log.found - log.kept.size();
    if (more > 0) {
        problems.push_back(input_problem{
            "", 0,
            std::to_string(more) + " more problem" + (more == 1 ? " was" : "s were") +
                " found; the first " + std::to_string(log.kept.size()) + " are listed above"});
    }
    return problems;
}

// The text without a UTF-8 byte-order mark and the cursor on its header (the first line that is
// neither blank nor a comment); false (after reporting) if there is none.
bool open_table(problem_log &log, std::size_t file, std::string_view text, char delimiter,
                delimited_cursor &cursor, std::vector<text_field> &header) {
    if (text.starts_with("\xff\xfe") || text.starts_with("\xfe\xff")) {
        log.add(file, 1, "the file is UTF-16 text; save it as UTF-8 (or CSV UTF-8)");
        return false;
    }
    if (text.starts_with("\xef\xbb\xbf")) {
        text.remove_prefix(3);
    }
    std::size_t at = 0;
    std::int64_t line = 1;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
            ++end;
        }
        const std::string_view content = trim_blanks(text.substr(at, end - at));
        if (!content.empty() && content.find_first_not_of(",;\t ") != std::string_view::npos &&
            content.front() != '#') {
            break;
        }
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') {
            ++end;
        }
        at = end + 1;
        ++line;
    }
    if (at >= text.size()) {
        log.add(file, 0, "holds no data (it is empty or has only blank and comment lines)");
        return false;
    }
    cursor = delimited_cursor{text, delimiter != 0 ? delimiter : detect_delimiter(text.substr(at)),
                              at, line};
    const record_result first = next_record(cursor, MAX_COLUMNS, header);
    if (first.status == record_status::open_quote) {
        log.add(file, first.open_quote_line,
                "a quoted field is not closed before the end of the file");
        return false;
    }
    if (first.more_fields) {
        log.add(file, line, "the header has more than " + std::to_string(MAX_COLUMNS) + " columns");
        return false;
    }
    return true;
}

// The column of each name list (SIZE_MAX if none is in the header); the first variant found wins.
std::vector<std::size_t> find_columns(const std::vector<text_field> &header,
                                      const std::vector<std::vector<std::string>> &variants) {
    std::vector<std::size_t> columns(variants.size(), SIZE_MAX);
    // The order of the variants outranks the order in the header: with "Sample Name" in column 0
    // and "Sample File Name" in column 1, samplefilename is tried first and gives column 1.
    for (std::size_t which = 0; which < variants.size(); ++which) {
        for (const std::string &variant : variants[which]) {
            for (std::size_t c = 0; c < header.size() && columns[which] == SIZE_MAX; ++c) {
                if (normalised_name(header[c].value) == variant) {
                    columns[which] = c;
                }
            }
            if (columns[which] != SIZE_MAX) {
                break;
            }
        }
    }
    return columns;
}

enum class row_status { row, end, failed };

// How a row may differ in shape from its header. `strict`: it has the header's fields, or one
// more that is empty (a delimiter at the end of the line), as a count table's rows; `lenient`
// (the sizing software's exports, whose rows may stop early): fewer fields too.
enum class row_shape { strict, lenient };

// The next row that is not blank, padded with empty fields to the header's; `failed` (logged)
// where a quoted field runs to the end of the text. A row of the wrong shape is logged at its line
// and skipped whole: its cells are in the wrong columns, and every complaint about them would
// blame the wrong thing. At most the header's fields and one more are kept, so that a hostile row
// costs no more memory than the header.
row_status next_data_row(delimited_cursor &cursor, std::size_t header_fields, row_shape shape,
                         std::vector<text_field> &row, problem_log &log, std::size_t file) {
    for (;;) {
        const record_result next = next_record(cursor, header_fields + 1, row);
        if (next.status == record_status::end_of_text) {
            return row_status::end;
        }
        if (next.status == record_status::open_quote) {
            log.add(file, next.open_quote_line,
                    "a quoted field is not closed before the end of the file");
            return row_status::failed;
        }
        if (next.blank) {
            continue;
        }
        const std::size_t fields = next.field_count;
        const bool trailing_delimiter = fields == header_fields + 1 && !next.more_fields &&
                                        trim_blanks(row.back().value).empty();
        const bool fits = fields == header_fields || trailing_delimiter ||
                          (shape == row_shape::lenient && fields < header_fields);
        if (!fits) {
            const std::int64_t line = row.front().line;
            log.add(file, line,
                    "line " + std::to_string(line) + " has " + std::to_string(fields) + " field" +
                        (fields == 1 ? "" : "s") + "; the header has " +
                        std::to_string(header_fields) + " (" + delimiter_name(cursor.delimiter) +
                        "-separated)");
            continue;
        }
        row.resize(header_fields, text_field{"", row.back().line, false});
        return row_status::row;
    }
}

// A name cell (sample, subject, run, plate): not empty, at most MAX_NAME_BYTES, UTF-8, no control
// characters; as written when quoted.
bool read_name(problem_log &log, std::size_t file, const text_field &field, const char *column,
               std::string &name) {
    const std::string_view text = field.quoted ? field.value : trim_blanks(field.value);
    if (text.empty()) {
        log.add(file, field.line, std::string("column '") + column + "' is empty");
        return false;
    }
    // A longer name would make count-table lines that no reader takes back.
    if (text.size() > MAX_NAME_BYTES) {
        log.add(file, field.line,
                std::string("column '") + column + "': the name has " +
                    std::to_string(text.size()) + " bytes, more than the " +
                    std::to_string(MAX_NAME_BYTES) + " a name may have");
        return false;
    }
    if (!is_utf8(text)) {
        log.add(file, field.line,
                std::string("column '") + column + "': " + quote_for_message(text) +
                    " is not UTF-8 text");
        return false;
    }
    // A control character would reach the count table and the outputs and act on a terminal or
    // reorder what a reader sees; the name is refused, and not shown, as in the count tables.
    if (const std::optional<char32_t> control = find_control_code_point(text)) {
        log.add(file, field.line,
                std::string("column '") + column + "': the name holds the control character " +
                    code_point_name(*control) + "; a name must be printable text");
        return false;
    }
    name = std::string(text);
    return true;
}

// The text of a real cell with a decimal comma made a point in a semicolon-separated table (the
// CSV of spreadsheets in locales that write one half as 0,5).
std::string real_text(std::string_view text, char delimiter) {
    std::string value(text);
    if (delimiter == ';' && value.find('.') == std::string::npos &&
        std::count(value.begin(), value.end(), ',') == 1) {
        value[value.find(',')] = '.';
    }
    return value;
}

// A real cell: finite, at least `least` (above it when `strictly`); `bound` says so in words.
bool read_real(problem_log &log, std::size_t file, const text_field &field, char delimiter,
               const char *column, double least, bool strictly, const char *bound, double &value) {
    const number_status status = parse_real(real_text(field.value, delimiter), value);
    if (status == number_status::ok && std::isfinite(value) &&
        (strictly ? value > least : value >= least)) {
        return true;
    }
    std::string message = std::string("column '") + column + "': ";
    if (status == number_status::empty) {
        message += "is empty";
    } else {
        message += quote_for_message(trim_blanks(field.value)) + " is not a finite number " + bound;
        if (delimiter != ';' && field.value.find(',') != std::string::npos) {
            message += " (a decimal comma is read only in a semicolon-separated file)";
        }
    }
    log.add(file, field.line, message);
    return false;
}

// "A1" .. "P24" (a leading zero allowed: "A01"), without regard to case.
bool parse_position(std::string_view text, plate_position &position) {
    text = trim_blanks(text);
    // One letter and one or two digits; "A001" is refused by its length.
    if (text.size() < 2 || text.size() > 3) {
        return false;
    }
    // In ASCII the small letters lie 32 above the capitals.
    const char row = static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 32 : text[0]);
    if (row < 'A' || row > 'P') {
        return false;
    }
    std::int32_t column = 0;
    // The second character is tested for a sign so that "A+1" is refused whatever parse_whole
    // makes of it.
    if (parse_whole(text.substr(1), column) != number_status::ok || column < 1 || column > 24 ||
        text[1] == '+' || text[1] == '-') {
        return false;
    }
    // Stored from 0: "B07" becomes row 1 and column 6, which position_text writes as "B7".
    position = plate_position{row - 'A', column - 1};
    return true;
}

// A header of one field that holds semicolons, read with another delimiter: the file is
// semicolon-separated, and every row would be one field.
bool semicolons_in_one_field(problem_log &log, std::size_t file,
                             const std::vector<text_field> &header, char delimiter) {
    if (header.size() == 1 && delimiter != ';' &&
        header.front().value.find(';') != std::string::npos) {
        log.add(file, header.front().line,
                std::string("the header is one field holding semicolons, read with the ") +
                    delimiter_name(delimiter) +
                    " as delimiter: a semicolon-separated file needs --delimiter semicolon (or "
                    "auto)");
        return true;
    }
    return false;
}

void read_sheet(problem_log &log, std::size_t file, std::string_view text, char delimiter,
                std::vector<sheet_row> &sheet) {
    delimited_cursor cursor{text, ','};
    std::vector<text_field> header;
    if (!open_table(log, file, text, delimiter, cursor, header) ||
        semicolons_in_one_field(log, file, header, cursor.delimiter)) {
        return;
    }
    std::vector<std::size_t> columns = find_columns(header, SHEET_COLUMNS);
    // A sheet with a plate column and no run column numbers its runs by plate.
    const bool plate_is_run = columns[S_RUN] == SIZE_MAX && columns[S_PLATE] != SIZE_MAX;
    if (plate_is_run) {
        columns[S_RUN] = columns[S_PLATE];
        columns[S_PLATE] = SIZE_MAX;
    }
    const char *required[] = {"sample", "subject", "run", "ge"};
    bool complete = true;
    for (int c = S_SAMPLE; c <= S_GE; ++c) {
        if (columns[c] == SIZE_MAX) {
            log.add(file, header.front().line,
                    std::string("the sample sheet has no column '") + required[c] +
                        "' (it needs sample, subject, run and ge; progenitors, position and "
                        "plate may be given)");
            complete = false;
        }
    }
    if (!complete) {
        return;
    }
    std::unordered_map<std::string, std::int64_t> sample_line;
    // (plate or run, row, column) -> line
    std::map<std::pair<std::string, std::pair<int, int>>, std::int64_t> position_line;
    std::vector<text_field> row;
    for (;;) {
        const row_status status =
            next_data_row(cursor, header.size(), row_shape::lenient, row, log, file);
        if (status == row_status::end) {
            break;
        }
        if (status == row_status::failed) {
            return;
        }
        const std::int64_t line = row.front().line;
        sheet_row entry{};
        entry.line = line;
        bool ok = read_name(log, file, row[columns[S_SAMPLE]], "sample", entry.sample);
        ok = read_name(log, file, row[columns[S_SUBJECT]], "subject", entry.subject) && ok;
        ok = read_name(log, file, row[columns[S_RUN]], plate_is_run ? "plate" : "run", entry.run) &&
             ok;
        if (columns[S_PLATE] != SIZE_MAX) {
            ok = read_name(log, file, row[columns[S_PLATE]], "plate", entry.plate) && ok;
        }
        ok = read_real(log, file, row[columns[S_GE]], cursor.delimiter, "ge", 0, false,
                       "of at least 0 (0 marks a blank well)", entry.ge) &&
             ok;
        if (columns[S_PROGENITORS] != SIZE_MAX &&
            !trim_blanks(row[columns[S_PROGENITORS]].value).empty()) {
            std::array<std::int32_t, 2> sizes{};
            const text_field &field = row[columns[S_PROGENITORS]];
            const auto in_range = [](std::int32_t size) {
                return size >= 1 && size <= MAX_ALLELE_BP;
            };
            if (parse_progenitors(field.value, sizes) == progenitors_status::ok &&
                in_range(sizes[0]) && in_range(sizes[1])) {
                entry.progenitors = sizes;
            } else {
                log.add(file, field.line,
                        "column 'progenitors': " + quote_for_message(trim_blanks(field.value)) +
                            " is not one or two allele sizes from 1 to " +
                            std::to_string(MAX_ALLELE_BP) + " bp (such as 94/98)");
                ok = false;
            }
        }
        if (columns[S_POSITION] != SIZE_MAX &&
            !trim_blanks(row[columns[S_POSITION]].value).empty()) {
            plate_position position{};
            const text_field &field = row[columns[S_POSITION]];
            if (parse_position(field.value, position)) {
                entry.position = position;
            } else {
                log.add(file, field.line,
                        "column 'position': " + quote_for_message(trim_blanks(field.value)) +
                            " is not a plate well from A1 to P24");
                ok = false;
            }
        }
        if (!ok) {
            continue;
        }
        if (const auto [it, fresh] = sample_line.emplace(entry.sample, line); !fresh) {
            log.add(file, line,
                    "sample " + quote_for_message(entry.sample) + " is listed already on line " +
                        std::to_string(it->second));
            continue;
        }
        if (entry.position) {
            const bool by_plate = columns[S_PLATE] != SIZE_MAX;
            const std::string &holder = by_plate ? entry.plate : entry.run;
            const auto key =
                std::make_pair(holder, std::make_pair(entry.position->row, entry.position->column));
            if (const auto [it, fresh] = position_line.emplace(key, line); !fresh) {
                log.add(file, line,
                        "well " + position_text(*entry.position) + " of " +
                            (by_plate || plate_is_run ? "plate " : "run ") +
                            quote_for_message(holder) + " is given already on line " +
                            std::to_string(it->second) +
                            (by_plate ? ""
                                      : " (where runs share a label across plates, a plate "
                                        "column tells the plates apart)"));
                continue;
            }
        }
        sheet.push_back(std::move(entry));
    }
    if (sheet.empty() && log.found == 0) {
        log.add(file, header.front().line, "the sample sheet has no rows below its header");
    }
}

// What the peak tables held beyond their peaks, gathered over the files for the checks that
// need them all.
struct peak_tally {
    std::map<std::string, std::int64_t> markers; // marker -> first line (of the first file)
    bool any_marker_column = false;
    bool any_dye_column = false;
    // Dyes of allele peaks in tables without a marker column: key -> (file, line) first seen.
    std::map<std::string, std::pair<std::size_t, std::int64_t>> dyes;
    std::size_t without_height = 0; // peaks read without a height
    std::size_t picked_dye = 0;     // peaks of the picked dye
    // Every distinct sample named, in order, with its first place.
    std::vector<std::pair<std::string, std::pair<std::size_t, std::int64_t>>> samples;
    std::unordered_map<std::string, std::size_t> sample_index;
};

// The dye of a cell: the channel letter of a name dye_letter() knows, else the text itself in
// upper case (a dye of another set); empty for an empty cell. Of a 'Dye/Sample Peak' cell ("B,1",
// "B, 1"), the part before the comma.
std::string dye_key(std::string_view text, bool peak_cell) {
    text = trim_blanks(text);
    if (peak_cell) {
        text = trim_blanks(text.substr(0, text.find(',')));
    }
    if (const std::optional<char> letter = dye_letter(text)) {
        return std::string(1, *letter);
    }
    std::string key(text.substr(0, MESSAGE_TEXT_BYTES));
    for (char &c : key) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return key;
}

std::string dye_key_text(const std::string &key) {
    if (key.empty()) {
        return "(none)";
    }
    return key.size() == 1 && dye_letter(key) ? dye_text(key[0]) : quote_for_message(key);
}

void read_peaks(problem_log &log, std::size_t file, std::string_view text,
                const peak_read_options &options, std::vector<peak_row> &peaks, peak_tally &tally,
                std::size_t &unsized) {
    delimited_cursor cursor{text, ','};
    std::vector<text_field> header;
    if (!open_table(log, file, text, 0, cursor, header)) {
        return;
    }
    const std::vector<std::size_t> columns = find_columns(header, PEAK_COLUMNS);
    if (columns[SAMPLE] == SIZE_MAX || columns[SIZE] == SIZE_MAX) {
        log.add(file, header.front().line,
                "not a peak table: it needs a sample column ('Sample File Name' or 'sample') and "
                "a size column ('Size')");
        return;
    }
    if (columns[HEIGHT] == SIZE_MAX && !options.no_heights) {
        log.add(file, header.front().line,
                "the peak table has no height column ('Height'): without heights no height "
                "threshold and no stutter rule can be applied; give --no-heights to count every "
                "peak as it stands");
        return;
    }
    const bool has_marker = columns[MARKER] != SIZE_MAX;
    const std::size_t dye_column =
        columns[DYE_COLOUR] != SIZE_MAX ? columns[DYE_COLOUR] : columns[DYE_PEAK];
    tally.any_marker_column = tally.any_marker_column || has_marker;
    tally.any_dye_column = tally.any_dye_column || dye_column != SIZE_MAX;
    // The sizing software's exports (any of their own columns, or a delimiter at the end of the
    // header) may end rows early; a plain table sample,size,height is held to a count table's rows.
    const bool export_layout = has_marker || dye_column != SIZE_MAX ||
                               trim_blanks(header.back().value).empty() ||
                               normalised_name(header[columns[SAMPLE]].value) != "sample";
    const std::string picked = options.dye != 0 ? std::string(1, options.dye) : std::string();
    std::vector<text_field> row;
    for (;;) {
        const row_status status =
            next_data_row(cursor, header.size(),
                          export_layout ? row_shape::lenient : row_shape::strict, row, log, file);
        if (status == row_status::end) {
            break;
        }
        if (status == row_status::failed) {
            return;
        }
        const std::int64_t line = row.front().line;
        std::string sample;
        if (!read_name(log, file, row[columns[SAMPLE]], "sample", sample)) {
            continue;
        }
        if (tally.sample_index.emplace(sample, tally.samples.size()).second) {
            tally.samples.push_back({sample, {file, line}});
        }
        const text_field &size_field = row[columns[SIZE]];
        if ((columns[DYE_PEAK] != SIZE_MAX &&
             row[columns[DYE_PEAK]].value.find('*') != std::string::npos) ||
            size_field.value.find('*') != std::string::npos) {
            continue; // a peak of the size standard
        }
        if (has_marker) {
            std::string marker;
            const text_field &field = row[columns[MARKER]];
            if (!trim_blanks(field.value).empty()) {
                if (!read_name(log, file, field, "marker", marker)) {
                    continue;
                }
                tally.markers.emplace(marker, line);
            }
            if (!options.marker.empty() && lower_case(marker) != lower_case(options.marker)) {
                continue;
            }
        }
        if (dye_column != SIZE_MAX) {
            // The 'Dye Color' cell, or where it is empty the letter of the peak number.
            const bool colour_empty = columns[DYE_COLOUR] != SIZE_MAX &&
                                      trim_blanks(row[columns[DYE_COLOUR]].value).empty();
            const std::size_t source =
                colour_empty && columns[DYE_PEAK] != SIZE_MAX ? columns[DYE_PEAK] : dye_column;
            const std::string dye = dye_key(row[source].value, source == columns[DYE_PEAK]);
            if (!has_marker) {
                tally.dyes.emplace(dye, std::make_pair(file, line));
            }
            if (!picked.empty() && dye != picked) {
                continue;
            }
        }
        if (!picked.empty()) {
            ++tally.picked_dye;
        }
        if (trim_blanks(size_field.value).empty()) {
            ++unsized;
            continue;
        }
        peak_row peak{std::move(sample), 0, std::nullopt, file, line};
        bool ok = read_real(log, file, size_field, cursor.delimiter, "size", 0, true,
                            "above 0 (bp)", peak.size);
        const bool height_given =
            columns[HEIGHT] != SIZE_MAX && !trim_blanks(row[columns[HEIGHT]].value).empty();
        if (height_given) {
            double height = 0;
            ok = read_real(log, file, row[columns[HEIGHT]], cursor.delimiter, "height", 0, false,
                           "of at least 0 (RFU)", height) &&
                 ok;
            peak.height = height;
        } else if (!options.no_heights) {
            log.add(file, row[columns[HEIGHT]].line,
                    "column 'height' is empty: without a height no threshold and no stutter rule "
                    "can be applied; give --no-heights to count such peaks as they stand");
            ok = false;
        }
        if (ok) {
            tally.without_height += height_given ? 0 : 1;
            peaks.push_back(std::move(peak));
        }
    }
}

// The plate a sheet row's well is on: its plate, else its run.
const std::string &plate_of(const sheet_row &row) {
    return row.plate.empty() ? row.run : row.plate;
}

// The sheet's row for a peak table's sample: the name itself, or without its file extension
// (the export names samples by their data files, "R1_A01.fsa"; a sheet often by "R1_A01"), or
// for a trace file the sample name stored in it; SIZE_MAX if none.
std::size_t sheet_index(const std::unordered_map<std::string, std::size_t> &by_name,
                        const std::map<std::string, trace_peaks> &traces,
                        const std::string &sample) {
    if (const auto it = by_name.find(sample); it != by_name.end()) {
        return it->second;
    }
    const std::size_t dot = sample.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        if (const auto it = by_name.find(sample.substr(0, dot)); it != by_name.end()) {
            return it->second;
        }
    }
    if (const auto trace = traces.find(sample); trace != traces.end()) {
        if (const auto it = by_name.find(trace->second.sample_name); it != by_name.end()) {
            return it->second;
        }
    }
    return SIZE_MAX;
}

// The reading of one sheet and its peak tables, one text after another, so that no more than one
// file's bytes are held at a time.
class plate_reading {
public:
    plate_reading(const peak_read_options &options, std::vector<std::string> file_names)
        : options_(options) {
        log_.file_names = std::move(file_names);
    }

    void add_failure(std::size_t file, std::string reason) { log_.add(file, 0, std::move(reason)); }

    void add_sheet(std::string_view text) {
        read_sheet(log_, 0, text, options_.delimiter, input_.sheet);
    }

    void add_peaks(std::size_t file, std::string_view text) {
        if (text.starts_with("ABIF")) {
            add_trace(file, text);
        } else {
            read_peaks(log_, file, text, options_, input_.peaks, tally_, input_.unsized_peaks);
        }
        ++peak_files_;
    }

    void add_file_info(input_file_info info) { input_.files.push_back(std::move(info)); }

    peak_input finish() {
        check_markers_and_dyes();
        match_samples();
        place_traces();
        if (tally_.without_height > 0) {
            warn(1, 0,
                 std::to_string(tally_.without_height) + " peak" +
                     (tally_.without_height == 1 ? " has" : "s have") +
                     " no height (--no-heights): no height threshold and no stutter rule could "
                     "be applied to " +
                     (tally_.without_height == 1 ? "it" : "them"));
        }
        input_.problems = finish_problems(log_);
        if (!input_.problems.empty()) {
            input_.sheet.clear();
            input_.peaks.clear();
            input_.warnings.clear();
        }
        return std::move(input_);
    }

private:
    // A trace file in place of a peak table: its sample is the file's name without its folder, its
    // peaks those the traces layer called in the marker's dye (numbered as the lines of a table).
    // A failed sample is kept aside with its reason.
    void add_trace(std::size_t file, std::string_view text) {
        const std::string &name = log_.file_names[file];
        if (!options_.read_trace) {
            log_.add(file, 0, "is a trace file (.fsa, .hid), which is not read here");
            return;
        }
        outcome<trace_peaks> made = options_.read_trace(name, text);
        if (!made) {
            log_.add(file, 0, made.refused().message);
            return;
        }
        trace_peaks read = std::move(made).value();
        const std::size_t slash = name.find_last_of('/');
        const std::string sample = slash == std::string::npos ? name : name.substr(slash + 1);
        // The traces layer has picked the marker's dye and its marker is the one asked for.
        if (!options_.marker.empty()) {
            tally_.any_marker_column = true;
            tally_.markers.emplace(options_.marker, 0);
        }
        tally_.any_dye_column = true;
        if (read.failure.empty()) {
            if (tally_.sample_index.emplace(sample, tally_.samples.size()).second) {
                tally_.samples.push_back({sample, {file, 0}});
            }
            input_.unsized_peaks += read.unsized;
            tally_.picked_dye += read.peaks.size() + 1;
            for (std::size_t k = 0; k < read.peaks.size(); ++k) {
                input_.peaks.push_back(peak_row{sample, read.peaks[k].size, read.peaks[k].height,
                                                file, static_cast<std::int64_t>(k + 1)});
            }
        }
        traces_.insert_or_assign(sample, std::move(read));
    }

    // A trace's well where the sheet gives none; a failed trace's sample left out of the plate
    // (with require_all, a problem).
    void place_traces() {
        if (traces_.empty()) {
            return;
        }
        std::unordered_map<std::string, std::size_t> by_name;
        for (std::size_t i = 0; i < input_.sheet.size(); ++i) {
            by_name.emplace(input_.sheet[i].sample, i);
        }
        // The wells already taken, per plate (or run) label: a well injected twice keeps the
        // sheet's sample.
        std::set<std::tuple<std::string, int, int>> taken;
        for (const sheet_row &row : input_.sheet) {
            if (row.position) {
                taken.insert({plate_of(row), row.position->row, row.position->column});
            }
        }
        std::set<std::size_t> failed_rows;
        for (const auto &[sample, trace] : traces_) {
            const std::size_t row = sheet_index(by_name, traces_, sample);
            if (row != SIZE_MAX && !input_.sheet[row].position && trace.well) {
                const plate_position well = *trace.well;
                if (taken.insert({plate_of(input_.sheet[row]), well.row, well.column}).second) {
                    input_.sheet[row].position = well;
                }
            }
            if (trace.failure.empty()) {
                continue;
            }
            input_.failed_samples.push_back(failed_sample{
                row == SIZE_MAX ? sample : input_.sheet[row].sample, trace.failure,
                row == SIZE_MAX ? std::nullopt : std::optional<sheet_row>(input_.sheet[row])});
            if (row != SIZE_MAX && options_.require_all) {
                log_.add(0, input_.sheet[row].line,
                         "sample " + quote_for_message(input_.sheet[row].sample) + " failed in " +
                             escape_controls(sample) + ": " + trace.failure);
            } else if (row != SIZE_MAX) {
                failed_rows.insert(row);
            }
        }
        std::sort(
            input_.failed_samples.begin(), input_.failed_samples.end(),
            [](const failed_sample &a, const failed_sample &b) { return a.sample < b.sample; });
        for (auto row = failed_rows.rbegin(); row != failed_rows.rend(); ++row) {
            input_.sheet.erase(input_.sheet.begin() + static_cast<std::ptrdiff_t>(*row));
        }
    }

    void warn(std::size_t file, std::int64_t line, std::string message) {
        if (input_.warnings.size() < MAX_LISTED_PROBLEMS) {
            input_.warnings.push_back(input_problem{log_.file_names[file], line, message});
        }
    }

    // After a problem of a whole table the markers and dyes seen tell nothing.
    void check_markers_and_dyes() {
        if (peak_files_ == 0 || log_.found > 0) {
            return;
        }
        if (!options_.marker.empty() && !tally_.any_marker_column) {
            log_.add(1, 0, "--marker is given, but no peak table has a 'Marker' column");
        } else if (!options_.marker.empty()) {
            bool found = false;
            for (const auto &[marker, line] : tally_.markers) {
                if (lower_case(marker) == lower_case(options_.marker)) {
                    found = true;
                } else {
                    input_.markers_skipped.push_back(marker);
                }
            }
            if (!found) {
                log_.add(1, 0, "no peak of marker " + quote_for_message(options_.marker));
            }
        } else if (tally_.markers.size() > 1) {
            std::string names;
            for (const auto &[marker, line] : tally_.markers) {
                names += (names.empty() ? "" : ", ") + quote_for_message(marker);
            }
            log_.add(1, 0,
                     "the peak tables hold the markers " + names + ": pick one with --marker");
        }
        if (options_.dye != 0 && !tally_.any_dye_column) {
            log_.add(1, 0,
                     "--dye is given, but no peak table has a dye column ('Dye Color' or "
                     "'Dye/Sample Peak')");
        } else if (options_.dye != 0 && tally_.picked_dye == 0) {
            log_.add(1, 0, "no peak of dye " + dye_text(options_.dye));
        } else if (options_.dye == 0 && tally_.dyes.size() > 1) {
            std::string names;
            for (const auto &[dye, place] : tally_.dyes) {
                names += (names.empty() ? "" : ", ") + dye_key_text(dye);
            }
            const auto &[file, line] = tally_.dyes.begin()->second;
            log_.add(file, line,
                     "the peak tables hold peaks of the dyes " + names +
                         " and no marker column tells them apart: pick the marker's dye with "
                         "--dye");
        }
    }

    void match_samples() {
        std::unordered_map<std::string, std::size_t> by_name;
        for (std::size_t i = 0; i < input_.sheet.size(); ++i) {
            by_name.emplace(input_.sheet[i].sample, i);
        }
        std::set<std::string> run;
        for (const auto &[sample, place] : tally_.samples) {
            const std::size_t index = sheet_index(by_name, traces_, sample);
            const std::string *name = index == SIZE_MAX ? nullptr : &input_.sheet[index].sample;
            if (name == nullptr) {
                if (!input_.sheet.empty()) {
                    log_.add(place.first, place.second,
                             "sample " + quote_for_message(sample) +
                                 " is not in the sample sheet " +
                                 escape_controls(log_.file_names[0]));
                }
                continue;
            }
            run.insert(*name);
        }
        for (peak_row &peak : input_.peaks) {
            if (const std::size_t index = sheet_index(by_name, traces_, peak.sample);
                index != SIZE_MAX) {
                peak.sample = input_.sheet[index].sample;
            }
        }
        // Where a file could not be read whole, its samples are missing for that reason alone.
        if (log_.found > 0) {
            input_.samples_run.assign(run.begin(), run.end());
            return;
        }
        // A trace whose sample failed was run: it is named as failed, not as missing.
        std::set<std::size_t> failed_traces;
        for (const auto &[sample, trace] : traces_) {
            if (!trace.failure.empty()) {
                failed_traces.insert(sheet_index(by_name, traces_, sample));
            }
        }
        std::vector<const sheet_row *> missing;
        for (std::size_t i = 0; i < input_.sheet.size(); ++i) {
            const sheet_row &row = input_.sheet[i];
            if (!run.contains(row.sample) && !failed_traces.contains(i)) {
                missing.push_back(&row);
            }
        }
        if (options_.require_all) {
            for (const sheet_row *row : missing) {
                log_.add(0, row->line,
                         "sample " + quote_for_message(row->sample) +
                             " is in no peak table (not even a size-standard peak)");
            }
        } else if (!missing.empty() && peak_files_ > 0) {
            std::string names;
            for (std::size_t i = 0; i < missing.size() && i < MISSING_SAMPLES_LISTED; ++i) {
                names += (i == 0 ? "" : ", ") + quote_for_message(missing[i]->sample);
            }
            if (missing.size() > MISSING_SAMPLES_LISTED) {
                names +=
                    " and " + std::to_string(missing.size() - MISSING_SAMPLES_LISTED) + " more";
            }
            warn(0, missing.front()->line,
                 std::to_string(missing.size()) + " sample" +
                     (missing.size() == 1 ? " of the sheet is" : "s of the sheet are") +
                     " in no peak table (not even with a size-standard peak): " + names +
                     "; counted as wells without an allele (--require-all refuses them)");
        }
        input_.samples_run.assign(run.begin(), run.end());
    }

    const peak_read_options &options_;
    problem_log log_;
    peak_input input_;
    peak_tally tally_;
    std::map<std::string, trace_peaks> traces_; // by sample (file name), in a fixed order
    std::size_t peak_files_ = 0;
};

} // namespace

// Expects a position counted from 0, as parse_position stores it: row 0 and column 11 give "A12".
std::string position_text(plate_position position) {
    return std::string(1, static_cast<char>('A' + position.row)) +
           std::to_string(position.column + 1);
}

peak_input read_peak_texts(const std::pair<std::string, std::string_view> &sheet,
                           const std::vector<std::pair<std::string, std::string_view>> &peaks,
                           const peak_read_options &options) {
    std::vector<std::string> names{sheet.first};
    for (const auto &[name, text] : peaks) {
        names.push_back(name);
    }
    plate_reading reading(options, std::move(names));
    reading.add_sheet(sheet.second);
    reading.add_file_info(
        input_file_info{sheet.first, sha256_hex(sheet.second), sheet.second.size()});
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        reading.add_peaks(i + 1, peaks[i].second);
        reading.add_file_info(
            input_file_info{peaks[i].first, sha256_hex(peaks[i].second), peaks[i].second.size()});
    }
    return reading.finish();
}

peak_input read_peak_files(const std::string &sheet_path,
                           const std::vector<std::string> &peak_paths,
                           const peak_read_options &options) {
    std::vector<std::string> paths{sheet_path};
    paths.insert(paths.end(), peak_paths.begin(), peak_paths.end());
    std::vector<std::string> names;
    for (const std::string &path : paths) {
        names.push_back(path == "-" ? STDIN_NAME : path);
    }
    plate_reading reading(options, names);
    bool stdin_read = false;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const bool is_stdin = paths[i] == "-";
        std::string bytes;
        std::string reason;
        bool read = false;
        if (is_stdin && stdin_read) {
            reason = "standard input can be read only once";
        } else if (is_stdin) {
            stdin_read = true;
            read = read_capped_stream(stdin, bytes, reason, i > 0);
        } else if (std::FILE *stream = std::fopen(paths[i].c_str(), "rb")) {
            read = read_capped_stream(stream, bytes, reason, i > 0);
            std::fclose(stream);
        } else {
            reason = std::string("cannot be read: ") + std::strerror(errno);
        }
        if (!read) {
            reading.add_failure(i, reason);
            bytes.clear();
        } else if (i == 0) {
            reading.add_sheet(bytes);
        } else {
            reading.add_peaks(i, bytes);
        }
        reading.add_file_info(input_file_info{paths[i], sha256_hex(bytes), bytes.size()});
    }
    return reading.finish();
}

} // namespace mutfreq
