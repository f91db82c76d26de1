// `mutfreq peaks FILE... [-o FILE] [--qc FILE]`: the peaks called in trace files (.fsa, .hid),
// written as the sizing software's tab-separated export, which `mutfreq count` and other tools
// read, and with --qc one row per sample of its size standard's fit. Also the options and the
// reader that `count` and `analyse --samples` use for trace files given beside peak tables.
//
// The export has the columns `Dye/Sample Peak` (the dye's letter and the peak's number in it,
// "B,1"; a size-standard peak marked "*", "O,3*"), `Sample File Name` (the file's name without
// its folder), `Marker` (--marker, or empty), `Allele` (empty: the calling bins the sizes),
// `Size` (bp, two decimals; empty outside the standard's range or in a failed sample), `Height`
// (RFU), `Area` (RFU x scans) and `Data Point` (the scan of the apex), a tab after every field as
// the software writes it. The QC table (tab-separated) has the columns file, sample (the name
// stored in the file), well, size_standard, matched, expected (the standard's fragments),
// max_residual and rms_residual (bp; each matched fragment sized from the others),
// off_scale_points, saturated_peaks (of the marker's dye) and status (sized, or why the sample
// failed).
//
// Declared and run as every command is (command_options.hpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/command_options.hpp"
#include "tables/peak_input.hpp"
#include "traces/trace_analysis.hpp"

namespace CLI {
class App;
}

namespace mutfreq {

struct peaks_options {
    std::vector<std::string> files; // trace files
    std::string dye;                // as for count: empty, a letter, a colour or a dye name
    std::string marker;             // written in the Marker column
    traces::trace_options traces;
    std::string output_file;  // empty or "-": standard output
    std::string qc_file;      // empty: none
    bool require_all = false; // a failed sample is an error
    bool quiet = false;
};

extern const char *const PEAKS_EXAMPLES;

// Adds the options of reading and sizing traces (--channels, --size-standard, --sizing,
// --peak-threshold) to a subcommand.
void add_trace_options(CLI::App *command, traces::trace_options &options);

// After parsing: the size standard is known or a list of sizes; throws a failure of kind usage.
void check_trace_options(const traces::trace_options &options);

void add_peaks_options(CLI::App &command, peaks_options &options);

void finish_peaks_options(peaks_options &options);

command_files peaks_files(const peaks_options &options);

// Throws a failure of kind bad_input where a file is no trace (or, with --require-all, a sample
// failed).
command_result run_peaks(const peaks_options &options, const command_context &context);

// The trace reader of count and analyse --samples: each trace analysed with `options` in the dye
// `dye`, its sized peaks as a peak table's rows.
trace_reader make_trace_reader(const traces::trace_options &options, const std::string &dye);

// One analysed trace and the name its rows carry (the file's name without its folder).
struct named_trace {
    std::string file_name;
    traces::trace_result result;
};

// The export of the peaks of every trace, and the QC table.
std::string format_peak_export(const std::vector<named_trace> &traces, const std::string &marker);
std::string format_trace_qc(const std::vector<named_trace> &traces);

} // namespace mutfreq
