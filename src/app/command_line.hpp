// The command line of mutfreq. With no arguments mutfreq is the classic program (a mode character
// on standard input); with arguments it is a tool with subcommands:
//
//   mutfreq --help | --version
//   mutfreq analyse [OPTIONS] FILE...      (alias analyze; FILE - is standard input)
//   mutfreq compare F1 SE1 F2 SE2 | FILE...  (compare_command.hpp)
//   mutfreq plan [OPTIONS]                 (commands/plan_command.hpp)
//   mutfreq count --samples SHEET PEAKS... (commands/count_command.hpp)
//   mutfreq peaks TRACES...                (commands/peaks_command.hpp)
//   mutfreq model COUNTS... --covariates COV --formula F  (commands/model_command.hpp)
//   mutfreq analyse --samples SHEET PEAKS...  (peak tables counted first, then analysed)
//
// The subcommands, their names and aliases, summaries, examples and dispatch come from one table
// (app/command_table.hpp). Parsing (CLI11) only turns the arguments into a value: the text to print
// for --help or
// --version, or the options of one command, declared and finished by the command itself
// (commands/). Arguments that make no command throw a failure of kind usage. The caller prints
// and picks the exit code.
#pragma once

#include <string>

#include "commands/analyse_command.hpp"
#include "commands/command_options.hpp"
#include "commands/compare_command.hpp"
#include "commands/count_command.hpp"
#include "commands/model_command.hpp"
#include "commands/peaks_command.hpp"
#include "commands/plan_command.hpp"

namespace mutfreq {

enum class command_kind {
    classic,  // no arguments: the classic program
    analyse,  // run `analyse` with `analyse`
    compare,  // run `compare` with `compare`
    plan,     // run `plan` with `plan`
    count,    // run `count` with `count`
    peaks,    // run `peaks` with `peaks`
    model,    // run `model` with `model`
    finished, // print out_text and err_text, end with exit_code
};

struct parsed_command {
    command_kind kind = command_kind::finished;
    analyse_options analyse;
    compare_options compare;
    plan_options plan;
    count_options count;
    peaks_options peaks;
    model_options model;
    int exit_code = EXIT_DONE;
    std::string out_text; // --help, --version
    std::string err_text;
};

// default_threads: the --threads value when it is not given (the number of processors).
parsed_command parse_command_line(int argc, const char *const *argv, int default_threads);

} // namespace mutfreq
