#include "tables/peak_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "support/failure.hpp"
#include "support/limits.hpp"
#include "tables/cell_values.hpp"
#include "tables/delimited_text.hpp"
#include "tables/sha256.hpp"

namespace mutfreq {
namespace {

constexpr const char *STDIN_NAME = "<stdin>";

// No spreadsheet program writes more than 16384 columns; a longer header is not a table.

// The names under which the columns appear, compared after normalised_name(); the first found in
// a header is used. The sizing software's versions write the sample column as 'Sample File Name',
// 'Sample File' or 'Sample Name', the peak number as 'Dye/Sample Peak' with or without a number
// suffix, and the size and height with their units.
const std::vector<std::vector<std::string>> PEAK_COLUMNS = {
    {"samplefilename", "samplefile", "filename", "samplename", "sample"},
    {"size", "size(bp)", "sizebp", "size[bp]", "estsize", "est.size", "fragmentsize"},
    {"height", "height(rfu)", "heightrfu", "peakheight", "height[rfu]"},
    {"dye/samplepeak", "dye/samplepeakno", "dye/samplepeakno.", "dye/samplepeaknumber",
     "dyesamplepeak", "dye/peak"},
    {"marker", "markername", "locus"},
};
enum peak_column { SAMPLE, SIZE, HEIGHT, DYE_PEAK, MARKER };

const std::vector<std::vector<std::string>> SHEET_COLUMNS = {
    {"sample", "samplename", "samplefilename"},
    {"subject"},
    {"run", "plate"},
    {"ge"},
    {"progenitors"},
    {"position", "well"},
};
enum sheet_column { S_SAMPLE, S_SUBJECT, S_RUN, S_GE, S_PROGENITORS, S_POSITION };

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
    std::vector<std::string> file_names;
    std::vector<std::pair<std::size_t, input_problem>> kept; // (file index, problem)
    std::size_t found = 0;

    void add(std::size_t file, std::int64_t line, std::string message) {
        ++found;
        if (kept.size() < MAX_LISTED_PROBLEMS) {
            kept.push_back({file, input_problem{file_names[file], line, std::move(message)}});
        }
    }
};

std::vector<input_problem> finish_problems(problem_log &log) {
    std::stable_sort(log.kept.begin(), log.kept.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second.line < b.second.line;
    });
    std::vector<input_problem> problems;
    for (auto &[file, problem] : log.kept) {
        problems.push_back(std::move(problem));
    }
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
        if (!content.empty() && content.find_first_not_of(",\t ") != std::string_view::npos &&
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

std::size_t columns_used(const std::vector<std::size_t> &columns) {
    std::size_t used = 1;
    for (const std::size_t column : columns) {
        if (column != SIZE_MAX) {
            used = std::max(used, column + 1);
        }
    }
    return used;
}

bool blank_row(const std::vector<text_field> &row) {
    return std::all_of(row.begin(), row.end(),
                       [](const text_field &field) { return trim_blanks(field.value).empty(); });
}

enum class row_status { row, end, failed };

// The next row that is not blank, padded with empty fields to `used`; `failed` (logged) where a
// quoted field runs to the end of the text.
row_status next_data_row(delimited_cursor &cursor, std::size_t used, std::vector<text_field> &row,
                         problem_log &log, std::size_t file) {
    for (;;) {
        const record_result next = next_record(cursor, used, row);
        if (next.status == record_status::end_of_text) {
            return row_status::end;
        }
        if (next.status == record_status::open_quote) {
            log.add(file, next.open_quote_line,
                    "a quoted field is not closed before the end of the file");
            return row_status::failed;
        }
        if (blank_row(row)) {
            continue;
        }
        while (row.size() < used) {
            row.push_back(text_field{"", row.back().line, false});
        }
        return row_status::row;
    }
}

// A name cell (sample, subject, run): not empty, UTF-8; as written when quoted.
bool read_name(problem_log &log, std::size_t file, const text_field &field, const char *column,
               std::string &name) {
    name = field.quoted ? field.value : std::string(trim_blanks(field.value));
    if (name.empty()) {
        log.add(file, field.line, std::string("column '") + column + "' is empty");
        return false;
    }
    if (!is_utf8(name)) {
        log.add(file, field.line,
                std::string("column '") + column + "': " + quote_for_message(name) +
                    " is not UTF-8 text");
        return false;
    }
    // A control character would reach the count table and the outputs and act on a terminal or
    // reorder what a reader sees; the name is refused, and not shown, as in the count tables.
    if (const std::optional<char32_t> control = find_control_code_point(name)) {
        log.add(file, field.line,
                std::string("column '") + column + "': the name holds the control character " +
                    code_point_name(*control) + "; a name must be printable text");
        return false;
    }
    return true;
}

// A real cell: finite, at least `least` (above it when `strictly`); `bound` says so in words.
bool read_real(problem_log &log, std::size_t file, const text_field &field, const char *column,
               double least, bool strictly, const char *bound, double &value) {
    const number_status status = parse_real(field.value, value);
    if (status == number_status::ok && std::isfinite(value) &&
        (strictly ? value > least : value >= least)) {
        return true;
    }
    std::string message = std::string("column '") + column + "': ";
    if (status == number_status::empty) {
        message += "is empty";
    } else {
        message += quote_for_message(trim_blanks(field.value)) + " is not a finite number " + bound;
    }
    log.add(file, field.line, message);
    return false;
}

// "A1" .. "P24" (a leading zero allowed: "A01"), without regard to case.
bool parse_position(std::string_view text, plate_position &position) {
    text = trim_blanks(text);
    if (text.size() < 2 || text.size() > 3) {
        return false;
    }
    const char row = static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 32 : text[0]);
    if (row < 'A' || row > 'P') {
        return false;
    }
    std::int32_t column = 0;
    if (parse_whole(text.substr(1), column) != number_status::ok || column < 1 || column > 24 ||
        text[1] == '+' || text[1] == '-') {
        return false;
    }
    position = plate_position{row - 'A', column - 1};
    return true;
}

void read_sheet(problem_log &log, std::size_t file, std::string_view text, char delimiter,
                std::vector<sheet_row> &sheet) {
    delimited_cursor cursor{text, ','};
    std::vector<text_field> header;
    if (!open_table(log, file, text, delimiter, cursor, header)) {
        return;
    }
    const std::vector<std::size_t> columns = find_columns(header, SHEET_COLUMNS);
    const char *required[] = {"sample", "subject", "run", "ge"};
    bool complete = true;
    for (int c = S_SAMPLE; c <= S_GE; ++c) {
        if (columns[c] == SIZE_MAX) {
            log.add(file, header.front().line,
                    std::string("the sample sheet has no column '") + required[c] +
                        "' (it needs sample, subject, run and ge; progenitors and position may "
                        "be given)");
            complete = false;
        }
    }
    if (!complete) {
        return;
    }
    const std::size_t used = columns_used(columns);
    std::unordered_map<std::string, std::int64_t> sample_line;
    std::map<std::pair<std::string, std::pair<int, int>>, std::int64_t> position_line;
    std::vector<text_field> row;
    for (;;) {
        const row_status status = next_data_row(cursor, used, row, log, file);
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
        ok = read_name(log, file, row[columns[S_RUN]], "run", entry.run) && ok;
        ok = read_real(log, file, row[columns[S_GE]], "ge", 0, false,
                       "of at least 0 (0 marks a blank well)", entry.ge) &&
             ok;
        if (columns[S_PROGENITORS] != SIZE_MAX &&
            !trim_blanks(row[columns[S_PROGENITORS]].value).empty()) {
            std::array<std::int32_t, 2> sizes{};
            const text_field &field = row[columns[S_PROGENITORS]];
            if (parse_progenitors(field.value, sizes) == progenitors_status::ok) {
                entry.progenitors = sizes;
            } else {
                log.add(file, field.line,
                        "column 'progenitors': " + quote_for_message(trim_blanks(field.value)) +
                            " is not one or two allele sizes (such as 94/98)");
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
            const auto key = std::make_pair(
                entry.run, std::make_pair(entry.position->row, entry.position->column));
            if (const auto [it, fresh] = position_line.emplace(key, line); !fresh) {
                log.add(file, line,
                        "well " + position_text(*entry.position) + " of run " +
                            quote_for_message(entry.run) + " is given already on line " +
                            std::to_string(it->second));
                continue;
            }
        }
        sheet.push_back(std::move(entry));
    }
    if (sheet.empty() && log.found == 0) {
        log.add(file, header.front().line, "the sample sheet has no rows below its header");
    }
}

struct marker_tally {
    std::map<std::string, std::int64_t> first_line; // marker -> first line (of the first file)
    bool any_marker_column = false;
};

void read_peaks(problem_log &log, std::size_t file, std::string_view text,
                const peak_read_options &options, std::vector<peak_row> &peaks,
                std::vector<std::pair<std::string, std::pair<std::size_t, std::int64_t>>> &samples,
                marker_tally &markers, std::size_t &unsized) {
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
    if (columns[MARKER] != SIZE_MAX) {
        markers.any_marker_column = true;
    }
    const std::size_t used = columns_used(columns);
    std::vector<text_field> row;
    for (;;) {
        const row_status status = next_data_row(cursor, used, row, log, file);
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
        samples.push_back({sample, {file, line}});
        if (columns[DYE_PEAK] != SIZE_MAX &&
            row[columns[DYE_PEAK]].value.find('*') != std::string::npos) {
            continue; // a peak of the size standard
        }
        if (columns[MARKER] != SIZE_MAX) {
            const std::string marker(trim_blanks(row[columns[MARKER]].value));
            if (!marker.empty()) {
                markers.first_line.emplace(marker, line);
            }
            if (!options.marker.empty() && lower_case(marker) != lower_case(options.marker)) {
                continue;
            }
        }
        if (trim_blanks(row[columns[SIZE]].value).empty()) {
            ++unsized;
            continue;
        }
        peak_row peak{sample, 0, std::nullopt, file, line};
        bool ok =
            read_real(log, file, row[columns[SIZE]], "size", 0, true, "above 0 (bp)", peak.size);
        if (columns[HEIGHT] != SIZE_MAX && !trim_blanks(row[columns[HEIGHT]].value).empty()) {
            double height = 0;
            ok = read_real(log, file, row[columns[HEIGHT]], "height", 0, false,
                           "of at least 0 (RFU)", height) &&
                 ok;
            peak.height = height;
        }
        if (ok) {
            peaks.push_back(std::move(peak));
        }
    }
}

bool read_stream(std::FILE *stream, std::string &bytes, std::string &reason) {
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream);
        bytes.append(buffer, got);
        if (got < sizeof buffer) {
            break;
        }
    }
    if (std::ferror(stream)) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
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

// A trace file in place of a peak table: its sample is the file's name without its folder, its
// peaks those the traces layer called (numbered as the lines of a table). A failed sample is
// kept aside with its reason.
void read_trace(problem_log &log, std::size_t file,
                const std::pair<std::string, std::string_view> &text,
                const peak_read_options &options, peak_input &input,
                std::vector<std::pair<std::string, std::pair<std::size_t, std::int64_t>>> &samples,
                marker_tally &markers, std::map<std::string, trace_peaks> &traces) {
    if (!options.read_trace) {
        log.add(file, 0, "is a trace file (.fsa, .hid), which is not read here");
        return;
    }
    trace_peaks read;
    try {
        read = options.read_trace(text.first, text.second);
    } catch (const failure &refused) {
        for (const problem &found : refused.problems()) {
            log.add(file, 0, found.message);
        }
        return;
    }
    const std::size_t slash = text.first.find_last_of('/');
    const std::string sample =
        slash == std::string::npos ? text.first : text.first.substr(slash + 1);
    if (!options.marker.empty()) {
        markers.any_marker_column = true;
        markers.first_line.emplace(options.marker, 0);
    }
    if (read.failure.empty()) {
        samples.push_back({sample, {file, 0}});
        input.unsized_peaks += read.unsized;
        for (std::size_t k = 0; k < read.peaks.size(); ++k) {
            input.peaks.push_back(peak_row{sample, read.peaks[k].size, read.peaks[k].height, file,
                                           static_cast<std::int64_t>(k + 1)});
        }
    }
    traces.emplace(sample, std::move(read));
}

peak_input read_all(const std::pair<std::string, std::string_view> &sheet_text,
                    const std::vector<std::pair<std::string, std::string_view>> &peak_texts,
                    const peak_read_options &options, problem_log &log) {
    peak_input input;
    read_sheet(log, 0, sheet_text.second, options.delimiter, input.sheet);
    std::vector<std::pair<std::string, std::pair<std::size_t, std::int64_t>>> samples;
    marker_tally markers;
    std::map<std::string, trace_peaks> traces; // by sample (file name), in a fixed order
    for (std::size_t i = 0; i < peak_texts.size(); ++i) {
        if (peak_texts[i].second.starts_with("ABIF")) {
            read_trace(log, i + 1, peak_texts[i], options, input, samples, markers, traces);
        } else {
            read_peaks(log, i + 1, peak_texts[i].second, options, input.peaks, samples, markers,
                       input.unsized_peaks);
        }
    }

    if (!options.marker.empty() && !markers.any_marker_column && !peak_texts.empty()) {
        log.add(1, 0, "--marker is given, but no peak table has a 'Marker' column");
    } else if (!options.marker.empty()) {
        bool found = false;
        for (const auto &[marker, line] : markers.first_line) {
            if (lower_case(marker) == lower_case(options.marker)) {
                found = true;
            } else {
                input.markers_skipped.push_back(marker);
            }
        }
        if (!found && !peak_texts.empty()) {
            log.add(1, 0, "no peak of marker " + quote_for_message(options.marker));
        }
    } else if (markers.first_line.size() > 1) {
        std::string names;
        for (const auto &[marker, line] : markers.first_line) {
            names += (names.empty() ? "" : ", ") + quote_for_message(marker);
        }
        log.add(1, 0, "the peak tables hold the markers " + names + ": pick one with --marker");
    }

    std::unordered_map<std::string, std::size_t> by_name;
    for (std::size_t i = 0; i < input.sheet.size(); ++i) {
        by_name.emplace(input.sheet[i].sample, i);
    }
    std::set<std::string> unknown;
    std::set<std::string> run;
    for (const auto &[sample, place] : samples) {
        const std::size_t row = sheet_index(by_name, traces, sample);
        const std::string *name = row == SIZE_MAX ? nullptr : &input.sheet[row].sample;
        if (name == nullptr) {
            if (unknown.insert(sample).second && !input.sheet.empty()) {
                log.add(place.first, place.second,
                        "sample " + quote_for_message(sample) + " is not in the sample sheet " +
                            escape_controls(log.file_names[0]));
            }
            continue;
        }
        run.insert(*name);
    }
    // A trace's well where the sheet gives none; a failed trace's sample left out of the plate.
    std::set<std::size_t> failed_rows;
    for (const auto &[sample, trace] : traces) {
        const std::size_t row = sheet_index(by_name, traces, sample);
        if (row != SIZE_MAX && !input.sheet[row].position && trace.well) {
            // Not where another sample of the run already is (a well injected twice).
            // (A structured binding is named through a plain variable: clang 14, the page's
            // compiler, cannot capture one in a lambda.)
            const sheet_row &target = input.sheet[row];
            const plate_position well = *trace.well;
            const bool taken =
                std::any_of(input.sheet.begin(), input.sheet.end(), [&](const sheet_row &other) {
                    return other.run == target.run && other.position &&
                           other.position->row == well.row && other.position->column == well.column;
                });
            if (!taken) {
                input.sheet[row].position = trace.well;
            }
        }
        if (trace.failure.empty()) {
            continue;
        }
        input.failed_samples.push_back(failed_sample{
            row == SIZE_MAX ? sample : input.sheet[row].sample, trace.failure,
            row == SIZE_MAX ? std::nullopt : std::optional<sheet_row>(input.sheet[row])});
        if (row != SIZE_MAX && options.require_all) {
            log.add(0, input.sheet[row].line,
                    "sample " + quote_for_message(input.sheet[row].sample) + " failed in " +
                        escape_controls(sample) + ": " + trace.failure);
        } else if (row != SIZE_MAX) {
            failed_rows.insert(row);
        }
    }
    std::sort(input.failed_samples.begin(), input.failed_samples.end(),
              [](const failed_sample &a, const failed_sample &b) { return a.sample < b.sample; });
    for (peak_row &peak : input.peaks) {
        if (const std::size_t row = sheet_index(by_name, traces, peak.sample); row != SIZE_MAX) {
            peak.sample = input.sheet[row].sample;
        }
    }
    if (options.require_all) {
        for (const sheet_row &row : input.sheet) {
            if (!run.contains(row.sample) &&
                !std::any_of(input.failed_samples.begin(), input.failed_samples.end(),
                             [&](const failed_sample &f) { return f.sample == row.sample; })) {
                log.add(0, row.line,
                        "sample " + quote_for_message(row.sample) +
                            " is in no peak table (not even a size-standard peak)");
            }
        }
    }
    input.samples_run.assign(run.begin(), run.end());
    for (auto row = failed_rows.rbegin(); row != failed_rows.rend(); ++row) {
        input.sheet.erase(input.sheet.begin() + static_cast<std::ptrdiff_t>(*row));
    }
    return input;
}

} // namespace

std::string position_text(plate_position position) {
    return std::string(1, static_cast<char>('A' + position.row)) +
           std::to_string(position.column + 1);
}

peak_input read_peak_texts(const std::pair<std::string, std::string_view> &sheet,
                           const std::vector<std::pair<std::string, std::string_view>> &peaks,
                           const peak_read_options &options) {
    problem_log log;
    log.file_names.push_back(sheet.first);
    for (const auto &[name, text] : peaks) {
        log.file_names.push_back(name);
    }
    peak_input input = read_all(sheet, peaks, options, log);
    input.files.push_back(
        input_file_info{sheet.first, sha256_hex(sheet.second), sheet.second.size()});
    for (const auto &[name, text] : peaks) {
        input.files.push_back(input_file_info{name, sha256_hex(text), text.size()});
    }
    input.problems = finish_problems(log);
    if (!input.problems.empty()) {
        input.sheet.clear();
        input.peaks.clear();
    }
    return input;
}

peak_input read_peak_files(const std::string &sheet_path,
                           const std::vector<std::string> &peak_paths,
                           const peak_read_options &options) {
    std::vector<std::string> names;
    std::vector<std::string> bytes(peak_paths.size() + 1);
    std::vector<std::string> failures(peak_paths.size() + 1);
    bool stdin_read = false;
    for (std::size_t i = 0; i <= peak_paths.size(); ++i) {
        const std::string &path = i == 0 ? sheet_path : peak_paths[i - 1];
        const bool is_stdin = path == "-";
        names.push_back(is_stdin ? STDIN_NAME : path);
        std::string reason;
        bool read = false;
        if (is_stdin && stdin_read) {
            reason = "standard input can be read only once";
        } else if (is_stdin) {
            stdin_read = true;
            read = read_stream(stdin, bytes[i], reason);
        } else if (std::FILE *stream = std::fopen(path.c_str(), "rb")) {
            read = read_stream(stream, bytes[i], reason);
            std::fclose(stream);
        } else {
            reason = std::strerror(errno);
        }
        if (!read) {
            failures[i] = reason.starts_with("standard") ? reason : "cannot be read: " + reason;
        }
    }
    bool any_failure = false;
    peak_input failed;
    for (std::size_t i = 0; i < failures.size(); ++i) {
        if (!failures[i].empty()) {
            any_failure = true;
            failed.problems.push_back(input_problem{names[i], 0, failures[i]});
        }
    }
    if (any_failure) {
        return failed;
    }
    std::vector<std::pair<std::string, std::string_view>> peaks;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        peaks.push_back({names[i], bytes[i]});
    }
    peak_input input = read_peak_texts({names[0], bytes[0]}, peaks, options);
    for (std::size_t i = 0; i < input.files.size(); ++i) {
        input.files[i].name = i == 0 ? sheet_path : peak_paths[i - 1];
    }
    return input;
}

} // namespace mutfreq
