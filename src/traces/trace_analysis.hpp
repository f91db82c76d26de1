// One trace file from its bytes to its sized peaks: read it (abif_reader.hpp), find and fit its
// size standard (sizing.hpp) and call the peaks of the marker's dye (peak_detection.hpp), each with
// its size, height, area, data point and saturation; with the sample's QC figures.
//
// The size standard is the one named in the options, else the one the file names (StdF); the
// marker's dye is the one named (dyes.hpp), else the first channel that is not the standard's
// (channel 1 in every dye set in use, where the first marker's dye is). A sample whose standard
// cannot be named, is unknown or is not found in its channel fails: it comes back with its status
// and no sized peaks, for the caller to name and leave out. A file that is no trace, and a dye
// that the trace has no channel of, are refused (failure of kind bad_input, "FILE: message").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "traces/abif_reader.hpp"
#include "traces/peak_detection.hpp"
#include "traces/sizing.hpp"

namespace mutfreq::traces {

struct trace_options {
    channel_choice channels = channel_choice::preferred;
    std::string dye;           // empty: the first channel that is not the standard's
    std::string size_standard; // a name or a list of sizes; empty: the file's StdF
    sizing_method sizing = sizing_method::local_southern;
    double threshold = DEFAULT_PEAK_THRESHOLD; // RFU, the detection threshold in every channel
};

enum class trace_status {
    sized,
    no_size_standard,      // none given and the file names none
    unknown_size_standard, // the file's StdF names no known standard
    standard_not_found,    // the standard's fragments are not found in its channel
};

// The words of a status, for messages and the QC table ("sized", "no size standard named", ...).
const char *trace_status_text(trace_status status);

// A called peak. `size` is empty outside the standard's matched range (and in a failed sample).
struct trace_peak {
    std::optional<double> size;
    double height = 0;
    double area = 0;
    double scan = 0; // the data point, between scans
    bool saturated = false;
};

struct trace_qc {
    trace_status status = trace_status::sized;
    std::string standard_name; // as matched ("GS500LIZ", "custom") or as the file names it
    std::size_t matched = 0;   // standard fragments matched
    std::size_t expected = 0;  // of the standard's fragments
    double max_residual = 0;   // bases
    double rms_residual = 0;
    std::size_t off_scale_points = 0; // scans off scale (OfSc, or at SATURATION_RFU in a channel)
    std::size_t saturated_peaks = 0;  // of the marker's dye
};

struct trace_result {
    abif_trace trace;
    std::size_t data_channel = 0;           // index into trace.channels
    std::size_t standard_channel = 0;       // index into trace.channels
    std::vector<trace_peak> peaks;          // of the marker's dye, in scan order
    std::vector<trace_peak> standard_peaks; // the matched fragments, sized at their own sizes
    ladder_fit fit;
    trace_qc qc;
};

// Sizes and calls a trace read already; refused where the trace has no channel of the dye asked
// for.
outcome<trace_result> analyse_trace(abif_trace trace, const std::string &name,
                                    const trace_options &options);
// The same for a trace read or refused (read_abif, read_abif_file): a refusal passes through.
outcome<trace_result> analyse_trace(outcome<abif_trace> trace, const std::string &name,
                                    const trace_options &options);

// Reads and then analyses a trace (name: the file's name in messages).
outcome<trace_result> analyse_trace_bytes(std::string_view bytes, const std::string &name,
                                          const trace_options &options);

} // namespace mutfreq::traces
