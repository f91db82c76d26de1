// The command line of mutfreq. With no arguments mutfreq is the classic program (a mode character
// on standard input); with arguments it is a tool with subcommands:
//
//   mutfreq --help | --version
//   mutfreq analyse [OPTIONS] FILE...      (alias analyze; FILE - is standard input)
//   mutfreq compare F1 SE1 F2 SE2 | FILE...  (compare_command.hpp)
//   mutfreq plan [OPTIONS]                 (commands/plan_command.hpp)
//   mutfreq count --samples SHEET PEAKS... (commands/count_command.hpp)
//   mutfreq analyse --samples SHEET PEAKS...  (peak tables counted first, then analysed)
//
// Parsing (CLI11) only turns the arguments into a value: the text to print for --help, --version
// or a usage error, or the options of `analyse` or `plan`. The caller prints and picks the exit
// code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_options.hpp"
#include "commands/compare_command.hpp"
#include "commands/count_command.hpp"
#include "commands/plan_command.hpp"
#include "inference/spectrum.hpp"

namespace mutfreq {

struct analyse_options {
    std::vector<std::string> files;
    std::int32_t seed = DEFAULT_SEED;
    int replicates = DEFAULT_REPLICATES;
    output_format format = output_format::text;
    bool per_allele = false;
    char delimiter = 0;      // 0: detected from the input; else ',', '\t' or ';'
    std::string output_file; // empty or "-": standard output
    std::string report_file; // empty: no HTML report
    int threads = 1;
    bool quiet = false;
    double level = DEFAULT_LEVEL;          // of the likelihood intervals, strictly between 0 and 1
    inference::spectrum_settings spectrum; // --repeat-unit, --stutter-window
    // --samples: `files` are peak tables, counted with these options before the analysis.
    peak_options peaks;
};

enum class command_kind {
    classic,  // no arguments: the classic program
    analyse,  // run `analyse` with `options`
    compare,  // run `compare` with `compare`
    plan,     // run `plan` with `plan`
    count,    // run `count` with `count`
    finished, // print out_text and err_text, end with exit_code
};

struct parsed_command {
    command_kind kind = command_kind::finished;
    analyse_options options;
    compare_options compare;
    plan_options plan;
    count_options count;
    int exit_code = EXIT_DONE;
    std::string out_text; // --help, --version
    std::string err_text; // a usage error
};

// default_threads: the --threads value when it is not given (the number of processors).
parsed_command parse_command_line(int argc, const char *const *argv, int default_threads);

} // namespace mutfreq
