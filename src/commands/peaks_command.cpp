/*
 * Turns capillary trace files into sized peaks, either as a tab-separated export with an optional
 * QC table or, through make_trace_reader, as peaks in memory for a caller that holds a file's
 * bytes. finish_peaks_options must run between parsing and run_peaks, since it checks the size
 * standard and copies the dye into the options the analysis receives. run_peaks analyses all files
 * before it judges them, sorting out unreadable files and unsized samples, then builds its texts
 * and returns them unwritten. Both formatters walk the same list of traces, so the export and the
 * QC table follow the order of the files given.
 */
#include "commands/peaks_command.hpp"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <map>

#include "traces/dyes.hpp"
#include "traces/size_standards.hpp"

namespace mutfreq {

const char *const PEAKS_EXAMPLES = R"(Examples:
  mutfreq peaks --dye B --marker D5S1 -o export.txt --qc qc.tsv R1_*.fsa
  mutfreq peaks --size-standard GS600LIZ --sizing cubic A01.fsa
  mutfreq count --samples sheet.csv --repeat-unit 4 --dye 6-FAM R1_*.fsa > counts.csv

)";

namespace {

const char *const PEAKS_DESCRIPTION =
    R"(Reads trace files (.fsa, .hid: the ABIF files of capillary sequencers), sizes each against its
size standard (found in the standard's dye channel and matched to --size-standard, or to the
standard the file names) by the local Southern method, calls the peaks of the marker's dye, and
writes them as the sizing software's tab-separated export, which 'mutfreq count' reads.
Size-standard peaks are marked '*'. A sample whose standard is not found keeps its peaks without
sizes and is named on stderr; --qc writes one row per sample (standard matched/expected, the fit's
residuals, off-scale points, saturated peaks, status).
Exit status: 0 done, 1 input refused (nothing written), 2 usage error.
)";

// Keys are lower case because lookups go through lower_name. They must also match the IsMember
// list of the option, since at() throws std::out_of_range for a name the check accepts and the map
// lacks.
const std::map<std::string, traces::channel_choice> CHANNEL_NAMES = {
    {"auto", traces::channel_choice::preferred},
    {"raw", traces::channel_choice::raw},
    {"processed", traces::channel_choice::processed}};

const std::map<std::string, traces::sizing_method> SIZING_NAMES = {
    {"local-southern", traces::sizing_method::local_southern},
    {"cubic", traces::sizing_method::cubic}};

// An option's value in lower case, as the names above are (CLI::ignore_case accepts any case).
std::string lower_name(std::string name) {
    // Shifts ASCII capitals only and leaves other bytes alone, so the result does not depend on
    // the locale. 'R' is 82, and 82 - 65 + 97 = 114 is 'r'.
    for (char &c : name) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name;
}

// The QC table's columns, in order.
const char *const QC_COLUMNS[] = {
    "file",     "sample",       "well",         "size_standard",    "matched",
    "expected", "max_residual", "rms_residual", "off_scale_points", "saturated_peaks",
    "status"};

// Prints with a set number of decimals: fixed(102.456, 2) gives "102.46". snprintf never writes
// past the buffer and ends it with a null, so a number longer than 63 characters is cut short.
std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// A field of the export: tabs and line ends inside a name would break its rows.
std::string field(const std::string &text) {
    // Each offending character becomes one space, so the length stays the same and "\r\n" turns
    // into two spaces.
    std::string out;
    for (const char c : text) {
        out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
    }
    return out;
}

// Cuts after the last '/', so "run1/A01.fsa" gives "A01.fsa"; a path without one is returned
// whole.
std::string base_name(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "A1" .. "P24" (a leading zero allowed), as the sample sheet takes a well.
std::optional<plate_position> well_of(const std::string &text) {
    // At most three characters means at most two digits, so the column cannot overflow below.
    if (text.size() < 2 || text.size() > 3) {
        return std::nullopt;
    }
    const char row = static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 32 : text[0]);
    int column = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        column = column * 10 + (text[i] - '0');
    }
    // The range is checked on the plate's own numbering and only then shifted to start at zero:
    // "b07" becomes row 1, column 6. "A0", "A25" and "Q1" are no wells.
    if (row < 'A' || row > 'P' || column < 1 || column > 24) {
        return std::nullopt;
    }
    return plate_position{row - 'A', column - 1};
}

// An empty name passes, as it leaves the choice to the standard the trace file names. The list of
// known standards is put together only for the message of a refusal.
void check_size_standard_name(const std::string &name) {
    if (!name.empty() && !traces::find_size_standard(name)) {
        std::string known;
        for (const traces::size_standard &standard : traces::known_size_standards()) {
            known += (known.empty() ? "" : ", ") + standard.name;
        }
        throw failure(failure_kind::usage, "--size-standard '" + name +
                                               "' is neither a known standard (" + known +
                                               ") nor a comma-separated list of increasing sizes");
    }
}

} // namespace

// Kept apart from the peaks options so that another command can take the same trace options. The
// callbacks capture o by reference and run during parsing, so o must live at least that long.
void add_trace_options(CLI::App *command, traces::trace_options &o) {
    // check() only tests the value and leaves its case as typed, so "RAW" reaches the callback
    // unchanged and is lowered there before the lookup.
    command
        ->add_option_function<std::string>(
            "--channels",
            [&o](const std::string &name) { o.channels = CHANNEL_NAMES.at(lower_name(name)); },
            "Trace files: the data channels to read: auto (processed where the file has them, "
            "else raw), raw or processed")
        ->check(CLI::IsMember({"auto", "raw", "processed"}, CLI::ignore_case))
        ->type_name("auto|raw|processed");
    command
        ->add_option("--size-standard", o.size_standard,
                     "Trace files: the size standard (GS500LIZ, GS600LIZ, GS1200LIZ, ROX500, "
                     "ROX400HD, ROX350, ...) or its sizes (35,50,75,...); default the one the "
                     "file names")
        ->type_name("NAME|SIZES");
    command
        ->add_option_function<std::string>(
            "--sizing",
            [&o](const std::string &name) { o.sizing = SIZING_NAMES.at(lower_name(name)); },
            "Trace files: local-southern (default) or cubic (natural cubic spline)")
        ->check(CLI::IsMember({"local-southern", "cubic"}, CLI::ignore_case))
        ->type_name("local-southern|cubic");
    command
        ->add_option("--peak-threshold", o.threshold,
                     "Trace files: RFU above the baseline below which no peak is detected "
                     "(default " +
                         fixed(traces::DEFAULT_PEAK_THRESHOLD, 0) + ")")
        ->check(CLI::NonNegativeNumber)
        ->type_name("RFU");
}

// --dye is stored in options.dye, not in the trace options, which get it only in
// finish_peaks_options.
void add_peaks_options(CLI::App &command, peaks_options &options) {
    CLI::App *peaks = &command;
    peaks->footer(PEAKS_DESCRIPTION);
    peaks->add_option("FILES", options.files, "Trace files")->required();
    peaks->add_option("--dye", options.dye,
                      "The marker's dye: B, G, Y, R, O, a colour or a dye name (default the "
                      "first channel that is not the size standard's)");
    peaks->add_option("--marker", options.marker, "The marker's name, for the Marker column");
    add_trace_options(peaks, options.traces);
    peaks->add_option("-o,--output", options.output_file,
                      "Write the peaks to this file (replaced only when everything succeeded)");
    peaks->add_option("--qc", options.qc_file, "Also write one row per sample to this file");
    peaks->add_flag("--require-all", options.require_all,
                    "A sample whose size standard is not found is an error");
    peaks->add_flag("-q,--quiet", options.quiet, "No notes on stderr");
}

// Gives a command that uses only add_trace_options the same check of the size standard, as a usage
// failure before any trace is read.
void check_trace_options(const traces::trace_options &options) {
    check_size_standard_name(options.size_standard);
}

void finish_peaks_options(peaks_options &options) {
    check_trace_options(options.traces);
    options.traces.dye = options.dye;
}

// Outputs come first and inputs second in the aggregate. Both outputs are listed even when their
// option was not given.
command_files peaks_files(const peaks_options &options) {
    return command_files{{{"-o", options.output_file}, {"--qc", options.qc_file}}, options.files};
}

command_result run_peaks(const peaks_options &options, const command_context &context) {
    std::vector<named_trace> traces;
    std::vector<problem> refused; // files that are no traces
    std::vector<problem> failed;  // samples whose standard was not found
    // A file that cannot be analysed does not stop the loop, so one run names all such files and
    // the user can mend them together. What the reader returns goes straight into the analysis, so
    // the single test of result covers both steps.
    for (const std::string &path : options.files) {
        outcome<traces::trace_result> result = traces::analyse_trace(
            traces::read_abif_file(path, traces::abif_options{options.traces.channels}), path,
            options.traces);
        if (result) {
            traces.push_back(named_trace{base_name(path), std::move(result).value()});
        } else {
            refused.push_back(std::move(result).refused());
        }
    }
    // An unsized sample is recorded as failed but stays in traces, so it keeps its rows in the
    // export and the QC table.
    for (const named_trace &t : traces) {
        const traces::trace_qc &qc = t.result.qc;
        if (qc.status != traces::trace_status::sized) {
            failed.push_back(problem{t.file_name, std::string("the sample failed: ") +
                                                      traces::trace_status_text(qc.status)});
        }
    }
    // Unreadable files end the run whatever the flags. Samples without a standard do so only under
    // --require-all; otherwise they become warnings, which --quiet silences.
    if (!refused.empty()) {
        throw failure(failure_kind::bad_input, refused);
    }
    if (options.require_all && !failed.empty()) {
        throw failure(failure_kind::bad_input, failed);
    }
    if (!options.quiet) {
        for (const problem &p : failed) {
            context.note(problem{p.place, "warning: " + p.message + "; its peaks have no sizes"});
        }
        for (const named_trace &t : traces) {
            if (t.result.qc.saturated_peaks > 0) {
                context.note(
                    problem{t.file_name, "note: " + std::to_string(t.result.qc.saturated_peaks) +
                                             " saturated peaks (off scale)"});
            }
        }
    }
    command_result result;
    // The QC table is made only when it has a file to go to. The peaks are always an output, with
    // or without a path from -o.
    if (!options.qc_file.empty()) {
        result.outputs.push_back(command_output{options.qc_file, format_trace_qc(traces)});
    }
    result.outputs.push_back(
        command_output{options.output_file, format_peak_export(traces, options.marker)});
    return result;
}

trace_reader make_trace_reader(const traces::trace_options &options, const std::string &dye) {
    // The options are copied and the closure holds that copy, so the reader stays valid after the
    // caller's options are gone.
    traces::trace_options with_dye = options;
    with_dye.dye = dye;
    return [with_dye](const std::string &name, std::string_view bytes) -> outcome<trace_peaks> {
        const outcome<traces::trace_result> analysed =
            traces::analyse_trace_bytes(bytes, name, with_dye);
        if (!analysed) {
            return analysed.refused();
        }
        const traces::trace_result &result = *analysed;
        trace_peaks peaks;
        // The name and well are filled in before the status is looked at, so a sample that failed
        // sizing can still be told apart by the caller. Text that is no well leaves the position
        // empty and is not an error.
        peaks.sample_name = result.trace.sample_name;
        peaks.well = well_of(result.trace.well);
        if (result.qc.status != traces::trace_status::sized) {
            peaks.failure = traces::trace_status_text(result.qc.status);
            return peaks;
        }
        // Peaks without a size cannot be placed, so they are counted and not passed on: of 5 peaks
        // with 3 sized, 3 are handed over and unsized grows by 2.
        for (const traces::trace_peak &peak : result.peaks) {
            if (peak.size) {
                peaks.peaks.push_back(trace_peaks::peak{*peak.size, peak.height});
            } else {
                ++peaks.unsized;
            }
        }
        return peaks;
    };
}

std::string format_peak_export(const std::vector<named_trace> &traces, const std::string &marker) {
    // Each of the eight column names is followed by a tab, the last one too, so a line splits into
    // nine fields with an empty ninth. The rows below end the same way and must keep the same
    // count.
    std::string out = "Dye/Sample Peak\tSample File Name\tMarker\tAllele\tSize\tHeight\tArea\tData "
                      "Point\t\n";
    // The Allele field stays empty, and a peak without a size leaves its field empty too; the tabs
    // are written regardless, so later columns do not move. The scan goes through std::round
    // because "%.0f" alone takes exact halves to the even neighbour: 2.5 prints as 3 here and
    // would print as 2 otherwise.
    const auto row = [&](const std::string &peak, const std::string &file,
                         const traces::trace_peak &p) {
        out += peak + "\t" + field(file) + "\t" + field(marker) + "\t\t" +
               (p.size ? fixed(*p.size, 2) : "") + "\t" + fixed(p.height, 0) + "\t" +
               fixed(p.area, 0) + "\t" + fixed(std::round(p.scan), 0) + "\t\n";
    };
    for (const named_trace &t : traces) {
        const auto &channels = t.result.trace.channels;
        const std::string data_letter(1, traces::dye_letter(channels[t.result.data_channel].dye));
        const std::string standard_letter(
            1, traces::dye_letter(channels[t.result.standard_channel].dye));
        // Numbering starts again at 1 for every sample and each of its two peak lists. The first
        // marker peak of a B dye is "B,1", while a standard's peaks carry a trailing '*', which
        // keeps them distinct from the marker's peaks.
        for (std::size_t k = 0; k < t.result.peaks.size(); ++k) {
            row(data_letter + "," + std::to_string(k + 1), t.file_name, t.result.peaks[k]);
        }
        for (std::size_t k = 0; k < t.result.standard_peaks.size(); ++k) {
            row(standard_letter + "," + std::to_string(k + 1) + "*", t.file_name,
                t.result.standard_peaks[k]);
        }
    }
    return out;
}

std::string format_trace_qc(const std::vector<named_trace> &traces) {
    std::string out;
    // The header is still empty only for the first column, which is how that one goes without a
    // leading tab.
    for (const char *column : QC_COLUMNS) {
        out += std::string(out.empty() ? "" : "\t") + column;
    }
    out += "\n";
    for (const named_trace &t : traces) {
        const traces::trace_qc &qc = t.result.qc;
        // Residuals exist only for a fit that was made. An unsized sample gets empty cells, since
        // a printed 0.000 would read as a perfect fit.
        const bool sized = qc.status == traces::trace_status::sized;
        // The order here must follow QC_COLUMNS, eleven entries each; nothing ties the two lists
        // together, so a column added to one has to be added to the other at the same position.
        const std::vector<std::string> cells = {field(t.file_name),
                                                field(t.result.trace.sample_name),
                                                field(t.result.trace.well),
                                                field(qc.standard_name),
                                                std::to_string(qc.matched),
                                                std::to_string(qc.expected),
                                                sized ? fixed(qc.max_residual, 3) : "",
                                                sized ? fixed(qc.rms_residual, 3) : "",
                                                std::to_string(qc.off_scale_points),
                                                std::to_string(qc.saturated_peaks),
                                                traces::trace_status_text(qc.status)};
        for (std::size_t i = 0; i < cells.size(); ++i) {
            out += (i == 0 ? "" : "\t") + cells[i];
        }
        out += "\n";
    }
    return out;
}

} // namespace mutfreq
