// `mutfreq analyse FILE...`: every subject of the table files (or of peak tables counted first,
// with --samples) analysed by the classic method and the likelihood method, written in input order
// in one format, with an HTML report beside it on request. Declared and run as every command is
// (command_options.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_options.hpp"
#include "commands/count_command.hpp"
#include "inference/spectrum.hpp"
#include "tables/table_reader.hpp"

namespace CLI {
class App;
}

namespace mutfreq {

struct analyse_options {
    std::vector<std::string> files;
    std::int32_t seed = DEFAULT_SEED;
    int replicates = DEFAULT_REPLICATES;
    output_format format = output_format::text;
    bool per_allele = false;
    char delimiter = 0;      // 0: detected from the input; else ',', '\t' or ';'
    std::string output_file; // -o FILE, of --format; empty or "-": standard output
    // -o/--output as given, and the outputs finish_analyse_options makes of them with --format
    // (command_options.hpp: split_outputs); empty: the one output of format and output_file.
    bool format_given = false;
    std::vector<std::string> output_given;
    std::vector<format_output> outputs;
    std::string report_file; // empty: no HTML report
    int threads = 1;
    bool quiet = false;
    double level = DEFAULT_LEVEL;          // of the likelihood intervals, strictly between 0 and 1
    inference::spectrum_settings spectrum; // --repeat-unit, --stutter-window
    // --samples: `files` are peak tables, counted with these options before the analysis.
    peak_options peaks;
    // --seed and --delimiter as parsed; finish_analyse_options sets seed and delimiter from them.
    std::int64_t seed_given = DEFAULT_SEED;
    std::string delimiter_name = "auto";
};

// Examples shown first in `mutfreq analyse --help`.
extern const char *const ANALYSE_EXAMPLES;

void add_analyse_options(CLI::App &command, analyse_options &options);

void finish_analyse_options(analyse_options &options);

command_files analyse_files(const analyse_options &options);

// The subjects of count tables, or of peak tables counted first (`peaks.sheet` given): the count
// table is written and read back, so that the analysis of peak tables is the analysis of their
// count table, figure for figure. `plate` keeps the wells for the checks. `delimiter` 0: detected.
table_input read_count_input(const std::vector<std::string> &files, const peak_options &peaks,
                             char delimiter, double level, counted_plate &plate);

// argc and argv of the context: the command line as typed, for the report's provenance.
command_result run_analyse(const analyse_options &options, const command_context &context);

} // namespace mutfreq
