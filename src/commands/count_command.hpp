// `mutfreq count PEAKS... --samples SHEET`: from the sizing software's peak tables (or the trace
// files themselves, commands/peaks_command.hpp) and the sample sheet to the wide count table that
// `mutfreq analyse` reads, through the calling of calling/well_calls.hpp, with the per-well checks
// of calling/well_checks.hpp as notes. The same reading and calling serve `mutfreq analyse
// --samples SHEET PEAKS...`.
//
// The count table starts with '#' lines naming the program, every input with its SHA-256, the
// options of the calling and its notes; then the header subject, progenitors, ge, wells and one
// column per allele size (increasing), and one row per subject and run (a run of the table is the
// non-blank wells of one run of the sheet with one ge). A subject's cell of an allele it never
// showed is empty. --wells-out writes one row per well and called allele (and one per off-ladder
// peak, and one for a well without an allele), with the peak behind each call (its size, height,
// file and line), so that every count can be traced back to its peaks.
//
// Declared and run as every command is (command_options.hpp); the functions return texts and
// messages and never print.
#pragma once

#include <string>
#include <vector>

#include "calling/well_calls.hpp"
#include "calling/well_check_summary.hpp"
#include "commands/command_options.hpp"
#include "output/format.hpp"
#include "report/report_data.hpp"
#include "report/well_section.hpp"
#include "tables/peak_input.hpp"
#include "traces/trace_analysis.hpp"

namespace CLI {
class App;
}

namespace mutfreq {

// What reading and calling need: the options `count` and `analyse --samples` share.
struct peak_options {
    std::string sheet;
    std::string marker;
    // The marker's dye as given (--dye: a letter B/G/Y/R/O, a colour name or a dye name such as
    // 6-FAM), and its channel letter (tables/dye_names.hpp), set by finish_peak_options. Empty:
    // every dye of a peak table, which must then be one; for trace files, the first channel that
    // is not the size standard's.
    std::string dye_name;
    char dye = 0;
    traces::trace_options traces; // reading and sizing trace files given as peak tables
    calling_options calling;
    bool require_all = false;
    bool no_heights = false;
    char delimiter = 0; // of the sheet
};

struct count_options {
    std::vector<std::string> files; // peak tables; - is standard input
    peak_options peaks;
    std::string output_file;                   // empty or "-": standard output
    std::string wells_file;                    // empty: none
    output_format format = output_format::csv; // csv or tsv
    char separator = ',';                      // of the format, set by finish_count_options
    std::string delimiter_name;                // --delimiter of the sheet
    bool quiet = false;
};

extern const char *const COUNT_EXAMPLES;

// Adds the options of reading and calling (all but --samples) to a subcommand.
void add_peak_options(CLI::App *command, peak_options &options);

void add_count_options(CLI::App &command, count_options &options);

// After parsing: exactly one binning, sensible thresholds, a known dye; throws a failure of kind
// usage.
void finish_peak_options(peak_options &options);

// The peak options of a command whose inputs are count tables unless --samples names a sheet
// (analyse, model): with a sheet, finish_peak_options and the inputs' delimiter; without one, any
// option of peak tables is a usage failure.
void finish_optional_peak_options(peak_options &options, char delimiter);

void finish_count_options(count_options &options);

command_files count_files(const count_options &options);

// Throws a failure of kind bad_input where the sheet or a peak table is refused.
command_result run_count(const count_options &options, const command_context &context);

// The wells of a plate read, called and checked.
struct counted_plate {
    peak_input input;
    well_calls calls;
    std::vector<well_check_summary> checks; // per subject of calls.subjects
    std::vector<std::string> problems;      // one line each; the plate is unusable if any
};

// Reads the sheet and the peak tables, calls the wells and runs the checks (the blank wells'
// interval at `level`).
counted_plate count_plate(const std::vector<std::string> &files, const peak_options &options,
                          double level);

// The count table with its '#' lines.
std::string format_count_table(const counted_plate &plate, const peak_options &options,
                               char separator);

// One row per well and called allele.
std::string format_well_rows(const counted_plate &plate, char separator);

// The notes for standard error: the calling's notes, then every subject's check warnings.
std::vector<std::string> plate_notes(const counted_plate &plate);

// The calling's options as applied (the defaults filled in), for the report's methods paragraph;
// `traces`: the wells were read from trace files, in the channel `trace_dye`.
report_calling report_calling_of(const peak_options &options, bool traces,
                                 const std::string &trace_dye);

// The report's section on wells: the checks of every subject, and a plate map of every run whose
// wells have positions.
report_wells make_report_wells(const counted_plate &plate);

} // namespace mutfreq
