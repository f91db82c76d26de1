/*
 * Builds the report's trace drawings by going back to the trace files behind an already counted
 * plate. A first pass over the files indexes them by file name and sample name; the sheet's rows
 * are then joined to them, grouped by run and sorted by well. A second pass analyses the trace of
 * each joined row again and makes a tile of its signal and peak marks, plus a panel of its size
 * standard where that is flagged. Both passes compare a file with the hash taken at counting,
 * where there is one, so that the drawings show the data counted. Problems with a file leave as a
 * thrown failure.
 */
#include "commands/trace_views.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>

#include "support/failure.hpp"
#include "tables/sha256.hpp"
#include "traces/abif_reader.hpp"
#include "traces/dyes.hpp"
#include "traces/trace_analysis.hpp"

namespace mutfreq {
namespace {

// Starts inverted (lo at +infinity, hi at -infinity), so the first size added sets both ends and
// an untouched range tests as empty. A range of one size has lo equal to hi and is not empty.
struct size_range {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double size) {
        lo = std::min(lo, size);
        hi = std::max(hi, size);
    }
    bool empty() const { return !(hi >= lo); }
};

// A well written as the sheet or TUBE gives it ("A1", "A01", "p24"), or nothing.
std::optional<plate_position> parse_well(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    if (text.size() < 2 || text.size() > 3) {
        return std::nullopt;
    }
    // Clearing bit 0x20 turns an ASCII lower-case letter into its capital: 'p' (0x70) becomes 'P'
    // (0x50).
    const char letter = static_cast<char>(text[0] & ~0x20);
    if (letter < 'A' || letter > 'P') {
        return std::nullopt;
    }
    int column = 0;
    for (const char c : text.substr(1)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // The length test above leaves at most two digits, so the column cannot exceed 99 before
        // its range is checked; "A01" and "A1" both give 1.
        column = column * 10 + (c - '0');
    }
    if (column < 1 || column > 24) {
        return std::nullopt;
    }
    // Positions count from zero: "p24" becomes row 15, column 23.
    return plate_position{letter - 'A', column - 1};
}

// The bytes of a trace file as counted, or nothing where it is not a trace. Throws where it was
// counted and has changed since, or cannot be read again.
std::optional<std::string> counted_trace_bytes(const std::string &path,
                                               const std::vector<input_file_info> &counted) {
    // Only a regular file can be read a second time: a pipe or FIFO was emptied by the counting
    // (and opening a FIFO again would wait for a writer).
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw failure(failure_kind::bad_input,
                      {problem{path, "cannot be read again for the report's traces"}});
    }
    // Four bytes are enough to tell a trace from another input, so a large table is not read whole
    // just to be passed over. The resize to gcount keeps a shorter file from being padded with
    // zero bytes.
    std::string bytes(4, '\0');
    in.read(bytes.data(), 4);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (!traces::is_abif(bytes)) {
        return std::nullopt;
    }
    // The rest, up to one byte past the cap (a larger file is no trace).
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // The buffer never drops below the four bytes already read, which keeps the subtraction in the
    // next read from wrapping round. A 300000-byte file within the cap gives a 300000-byte buffer
    // and a second read of 299996; if the size cannot be had, nothing more is read.
    bytes.resize(error ? 4
                       : std::max<std::uintmax_t>(
                             4, std::min<std::uintmax_t>(size, traces::MAX_TRACE_FILE_BYTES + 1)));
    in.read(bytes.data() + 4, static_cast<std::streamsize>(bytes.size() - 4));
    // Trims the buffer to what arrived, in case the file became shorter after its size was taken.
    bytes.resize(4 + static_cast<std::size_t>(in.gcount()));
    const auto info = std::find_if(counted.begin(), counted.end(),
                                   [&](const input_file_info &f) { return f.name == path; });
    // The path must match the counted name exactly, and a file with no entry is refused like a
    // changed one. An entry with an empty hash has nothing to compare with, so its bytes are
    // accepted as they are.
    if (info == counted.end() ||
        (!info->sha256_hex.empty() && sha256_hex(bytes) != info->sha256_hex)) {
        throw failure(failure_kind::bad_input,
                      {problem{path, "changed while it was read; the report's traces would not "
                                     "be those counted"}});
    }
    return bytes;
}

// Falls back to the dye's one-letter code where the trace gives the dye no name.
std::string dye_name_of(const traces::abif_channel &channel) {
    return channel.dye_name.empty() ? std::string(1, traces::dye_letter(channel.dye))
                                    : channel.dye_name;
}

// Translates what calling did with a peak into how it is drawn. With progenitors 150 and 160, a
// called peak of allele 150 is marked as progenitor and one of 154 as mutant.
trace_mark_kind mark_kind(const called_peak &peak, const subject_calls &subject) {
    switch (peak.fate) {
    case peak_fate::called:
        return peak.allele == subject.progenitors[0] || peak.allele == subject.progenitors[1]
                   ? trace_mark_kind::progenitor
                   : trace_mark_kind::mutant;
    case peak_fate::below_height:
        return trace_mark_kind::below_height;
    case peak_fate::stutter:
        return trace_mark_kind::stutter;
    case peak_fate::below_relative_height:
        return trace_mark_kind::below_relative_height;
    case peak_fate::off_ladder:
        // An off-ladder peak can still carry an allele; it is then drawn as a mutant, and an
        // allele of 0 means it has none.
        return peak.allele != 0 ? trace_mark_kind::mutant : trace_mark_kind::off_ladder;
    }
    // Reached only by a value outside the enumerators handled above. Without a default case,
    // compilers can warn when a new fate is not handled here.
    return trace_mark_kind::off_ladder;
}

// The size range of every subject of the calls (empty where it has no peak at all).
std::vector<size_range> subject_ranges(const counted_plate &plate, double margin) {
    // Entry s belongs to subject s of the calls; make_tile relies on this shared index.
    std::vector<size_range> ranges(plate.calls.subjects.size());
    for (std::size_t s = 0; s < plate.calls.subjects.size(); ++s) {
        size_range called;
        size_range all;
        for (const std::size_t w : plate.calls.subjects[s].wells) {
            for (const called_peak &peak : plate.calls.wells[w].peaks) {
                const double size = plate.input.peaks[peak.peak].size;
                all.add(size);
                if (peak.allele != 0) {
                    called.add(size);
                }
            }
        }
        size_range &range = ranges[s];
        // Peaks with an allele decide the range, so a stray peak does not stretch the axis. With
        // alleles at 150 and 162, a stray at 400 and a margin of 10, the range is 140 to 172;
        // without any allele, all the peaks set it.
        range = called.empty() ? all : called;
        if (!range.empty()) {
            range.lo -= margin;
            range.hi += margin;
        }
    }
    return ranges;
}

// The reasons a sample's size standard is drawn, worded; empty where it is not flagged.
std::vector<std::string> standard_flags(const traces::trace_result &result) {
    // Several reasons can hold at once, and each adds its own text. The caller treats a non-empty
    // list as the flag itself, for the tile as well as for the panel.
    std::vector<std::string> flags;
    const traces::trace_qc &qc = result.qc;
    if (qc.status != traces::trace_status::sized) {
        flags.emplace_back(traces::trace_status_text(qc.status));
    }
    // Missing fragments are counted only for a sized trace, since another status has already given
    // its own reason. With 16 expected and 14 matched the text is "2 of 16 fragments not matched".
    if (qc.status == traces::trace_status::sized && qc.matched < qc.expected) {
        flags.push_back(std::to_string(qc.expected - qc.matched) + " of " +
                        std::to_string(qc.expected) + " fragments not matched");
    }
    if (qc.max_residual > MAX_RESIDUAL_BP) {
        char bp[32];
        std::snprintf(bp, sizeof bp, "%.2f", qc.max_residual);
        flags.push_back(std::string("a fragment ") + bp + " bp off the curve through the others");
    }
    if (qc.saturated_peaks > 0) {
        flags.push_back(std::to_string(qc.saturated_peaks) + " peak" +
                        (qc.saturated_peaks == 1 ? "" : "s") + " of the marker's dye off scale");
    }
    return flags;
}

// One sheet row's trace, in the order of its run's plate.
struct placed_row {
    // Borrowed from the plate's sheet or its failed samples, so the plate must outlive this and
    // stay unchanged.
    const sheet_row *row;
    std::size_t call;                       // index into the calls' wells; SIZE_MAX for none
    std::size_t trace;                      // index into the trace files
    std::optional<plate_position> position; // the sheet's, else the file's
};

// The tile of one sheet row from its trace.
report_trace_well make_tile(const counted_plate &plate, const placed_row &placed,
                            const traces::trace_result &result,
                            const std::vector<size_range> &ranges,
                            const std::map<std::string, std::size_t> &subject_index, bool flagged) {
    const sheet_row &row = *placed.row;
    const std::optional<plate_position> &position = placed.position;
    report_trace_well tile{position ? position_text(*position) : std::string(),
                           row.sample,
                           row.subject,
                           0,
                           0,
                           {},
                           {},
                           {},
                           flagged};
    // Without a sizing there is no size axis to draw on, so the tile carries the reason and no
    // points or marks.
    if (result.qc.status != traces::trace_status::sized) {
        tile.failure = traces::trace_status_text(result.qc.status);
        return tile;
    }
    const auto subject = subject_index.find(row.subject);
    // Stays empty for a subject absent from the calls, as can happen with a failed sample, and for
    // a subject without peaks.
    size_range range;
    if (subject != subject_index.end()) {
        range = ranges[subject->second];
    }
    const std::vector<std::int32_t> &signal = result.trace.channels[result.data_channel].values;
    // With no peaks to set the range, the tile spans the fitted points of the size standard, from
    // the first to the last.
    if (range.empty() && !result.fit.points.empty()) {
        range.lo = result.fit.points.front().size;
        range.hi = result.fit.points.back().size;
    }
    tile.lo = range.lo;
    tile.hi = range.hi;
    // With neither peaks nor fitted points the bounds stay infinite and inverted, and there is
    // nothing to draw.
    if (range.empty()) {
        return tile;
    }
    for (std::size_t scan = 0; scan < signal.size(); ++scan) {
        const std::optional<double> size = traces::size_at(result.fit, static_cast<double>(scan));
        // Scans the curve gives no size are skipped; both ends of the range are included.
        if (size && *size >= range.lo && *size <= range.hi) {
            tile.points.push_back({*size, static_cast<double>(signal[scan])});
        }
    }
    // The sizing curve rises with the scan; a point sized out of order (where a spline bends
    // back) is left out, so that the drawn line never turns back on itself.
    tile.points.erase(
        std::unique(tile.points.begin(), tile.points.end(),
                    [](const trace_point &a, const trace_point &b) { return b.x <= a.x; }),
        tile.points.end());
    const std::size_t w = placed.call;
    // SIZE_MAX marks a row that has no call, such as one of a failed sample: its signal is drawn
    // without marks.
    if (w != SIZE_MAX && subject != subject_index.end()) {
        const well_call &call = plate.calls.wells[w];
        const subject_calls &calls = plate.calls.subjects[call.subject];
        for (const called_peak &peak : call.peaks) {
            // A called peak holds only an index into the input's peaks, where its size and height
            // are kept. A peak without a height is marked at 0.
            const peak_row &p = plate.input.peaks[peak.peak];
            tile.marks.push_back(report_trace_mark{p.size, p.height.value_or(0),
                                                   mark_kind(peak, calls), peak.allele});
        }
    }
    return tile;
}

// Draws the standard's channel against scan numbers rather than sizes, so it also works for a
// trace that could not be sized. Well and sample come from the finished tile, which must therefore
// be made first and not yet moved from.
report_standard_panel make_panel(const report_trace_well &tile, const traces::trace_result &result,
                                 std::vector<std::string> flags) {
    report_standard_panel panel{tile.sample,
                                tile.well,
                                result.qc.standard_name,
                                dye_name_of(result.trace.channels[result.standard_channel]),
                                std::move(flags),
                                {},
                                {},
                                result.qc.expected,
                                result.qc.max_residual,
                                result.qc.rms_residual};
    const std::vector<std::int32_t> &signal = result.trace.channels[result.standard_channel].values;
    panel.points.reserve(signal.size());
    for (std::size_t scan = 0; scan < signal.size(); ++scan) {
        panel.points.push_back({static_cast<double>(scan), static_cast<double>(signal[scan])});
    }
    // The fitted points carry their scan, which places them on the same axis as the signal, and
    // their residual, which shows how well each one fits.
    for (const traces::ladder_point &p : result.fit.points) {
        panel.matched.push_back(report_ladder_point{p.scan, p.size, p.residual});
    }
    return panel;
}

} // namespace

report_traces make_report_traces(const counted_plate &plate, const std::vector<std::string> &files,
                                 const peak_options &options) {
    report_traces out;
    out.cubic_sizing = options.traces.sizing == traces::sizing_method::cubic;
    // A copy, so that the dye named for the peaks can stand in for a missing trace dye without
    // changing the caller's options.
    traces::trace_options reading = options.traces;
    if (reading.dye.empty()) {
        reading.dye = options.dye_name;
    }

    // The trace files among the inputs, and the names that lead to each.
    std::vector<std::string> trace_paths;
    std::map<std::string, std::size_t> by_file_name;
    std::map<std::string, std::size_t> by_sample_name;
    std::vector<std::optional<plate_position>> file_wells;
    for (const std::string &path : files) {
        // Standard input cannot be read again: a trace given there is counted but not drawn.
        if (path == "-") {
            continue;
        }
        const std::optional<std::string> bytes = counted_trace_bytes(path, plate.input.files);
        if (!bytes) {
            continue;
        }
        // Here the trace is read just for its names and well; sizing waits for the second pass.
        const outcome<traces::abif_trace> read =
            traces::read_abif(*bytes, path, {reading.channels});
        if (!read) {
            throw failure(failure_kind::bad_input, std::vector<problem>{read.refused()});
        }
        const traces::abif_trace &trace = *read;
        const std::size_t index = trace_paths.size();
        trace_paths.push_back(path);
        const std::filesystem::path name = std::filesystem::path(path).filename();
        // A sheet may give the file name with or without its extension: "A01.fsa" is entered as
        // "A01.fsa" and as "A01". emplace keeps an existing entry, so where two files share a name
        // the earlier one in `files` wins.
        by_file_name.emplace(name.string(), index);
        by_file_name.emplace(name.stem().string(), index);
        if (!trace.sample_name.empty()) {
            by_sample_name.emplace(trace.sample_name, index);
        }
        // Added for every trace, even when no well can be read from it, because file_wells and
        // trace_paths share one index.
        file_wells.push_back(parse_well(trace.well));
    }
    if (trace_paths.empty()) {
        return out;
    }

    std::map<std::string, std::size_t> subject_index;
    for (std::size_t s = 0; s < plate.calls.subjects.size(); ++s) {
        subject_index.emplace(plate.calls.subjects[s].name, s);
    }
    // Turns the calls' link to their sheet row round, so that a row finds its call; rows without
    // one keep SIZE_MAX.
    std::vector<std::size_t> call_of_row(plate.input.sheet.size(), SIZE_MAX);
    for (std::size_t w = 0; w < plate.calls.wells.size(); ++w) {
        call_of_row[plate.calls.wells[w].sheet_row] = w;
    }
    // The larger of a fixed margin in base pairs and one in repeats, so that long repeats get more
    // room on both sides.
    const double margin =
        std::max(MIN_RANGE_MARGIN_BP, RANGE_MARGIN_REPEATS * options.calling.repeat_unit);
    const std::vector<size_range> ranges = subject_ranges(plate, margin);

    // The sheet's rows with a trace (those of failed samples after the others), by run in order
    // of first appearance, each run in plate order (row by row; rows without a well last, in
    // sheet order).
    std::vector<std::pair<const sheet_row *, std::size_t>> rows;
    for (std::size_t r = 0; r < plate.input.sheet.size(); ++r) {
        rows.emplace_back(&plate.input.sheet[r], call_of_row[r]);
    }
    for (const failed_sample &failed : plate.input.failed_samples) {
        if (failed.row) {
            // Points into the plate itself, since the loop variable is a reference; the pointer
            // stays valid after the loop.
            rows.emplace_back(&*failed.row, SIZE_MAX);
        }
    }
    std::vector<std::string> runs;
    std::vector<std::vector<placed_row>> placed;
    for (const auto &[sheet, call] : rows) {
        const sheet_row &row = *sheet;
        // A file name takes precedence over a sample name stored inside a trace. A row that
        // matches neither has no trace and is left out.
        auto found = by_file_name.find(row.sample);
        if (found == by_file_name.end()) {
            found = by_sample_name.find(row.sample);
            if (found == by_sample_name.end()) {
                continue;
            }
        }
        const auto run = std::find(runs.begin(), runs.end(), row.run);
        // Taken before the push_back below, which can invalidate `run`. For a new run it equals
        // the old length, which is the index of the entry then added to both runs and placed.
        const std::size_t run_index = static_cast<std::size_t>(run - runs.begin());
        if (run == runs.end()) {
            runs.push_back(row.run);
            placed.emplace_back();
        }
        placed[run_index].push_back(placed_row{
            sheet, call, found->second, row.position ? row.position : file_wells[found->second]});
    }
    for (std::vector<placed_row> &rows : placed) {
        // Row comes before column, so A12 precedes B1. Two rows with the same well keep the order
        // in which they were added, because the sort is stable.
        std::stable_sort(rows.begin(), rows.end(), [](const placed_row &a, const placed_row &b) {
            if (a.position.has_value() != b.position.has_value()) {
                return a.position.has_value();
            }
            if (!a.position) {
                // Failed samples were appended after the others, so the line number is what puts
                // them back in sheet order.
                return a.row->line < b.row->line;
            }
            return a.position->row != b.position->row ? a.position->row < b.position->row
                                                      : a.position->column < b.position->column;
        });
    }

    for (std::size_t run = 0; run < runs.size(); ++run) {
        report_trace_run drawn{runs[run], {}};
        for (const placed_row &p : placed[run]) {
            // One trace in memory at a time.
            const std::string &path = trace_paths[p.trace];
            // Read and checked against the hash once more, as the file may have changed since the
            // first pass. A file that is no trace was skipped there, but here a row already
            // depends on it, so it is an error.
            const std::optional<std::string> bytes = counted_trace_bytes(path, plate.input.files);
            if (!bytes) {
                throw failure(failure_kind::bad_input,
                              {problem{path, "is no longer a trace file"}});
            }
            const outcome<traces::trace_result> analysed =
                traces::analyse_trace_bytes(*bytes, path, reading);
            if (!analysed) {
                throw failure(failure_kind::bad_input, std::vector<problem>{analysed.refused()});
            }
            const traces::trace_result &result = *analysed;
            // The first drawn trace with a dye name or letter names the dye for the whole report.
            if (out.dye.empty()) {
                out.dye = dye_name_of(result.trace.channels[result.data_channel]);
            }
            std::vector<std::string> flags = standard_flags(result);
            // The tile takes whether there are flags before their texts are moved into a panel.
            report_trace_well tile =
                make_tile(plate, p, result, ranges, subject_index, !flags.empty());
            if (!flags.empty()) {
                // Panels go to the first flagged traces in drawing order, up to the limit; later
                // ones are listed by well and sample, as in "A1 S7", or by sample alone without a
                // well.
                if (out.standards.size() < MAX_STANDARD_PANELS) {
                    out.standards.push_back(make_panel(tile, result, std::move(flags)));
                } else {
                    out.unshown_standards.push_back((tile.well.empty() ? "" : tile.well + " ") +
                                                    tile.sample);
                }
            }
            // Moved last, because both branches above still read the tile.
            drawn.wells.push_back(std::move(tile));
        }
        out.runs.push_back(std::move(drawn));
    }
    return out;
}

} // namespace mutfreq
