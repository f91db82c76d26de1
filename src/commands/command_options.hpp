// What every subcommand of the command line shares: the defaults and limits of its options, the
// names --delimiter takes, the exit codes, and the shape in which each command is declared and run.
//
// Every command X offers the same four functions (analyse_command.hpp, compare_command.hpp,
// plan_command.hpp, count_command.hpp):
//
//   void add_X_options(CLI::App &command, X_options &options)
//       declares the options of the subcommand (made, with its name, aliases and summary, from
//       the command table, app/command_table.hpp); `options` holds the defaults (threads: the
//       number of processors, set by the caller) and receives the values parsed
//   void finish_X_options(X_options &options)
//       after parsing: checks the options together and derives what they imply; throws a
//       failure of kind usage
//   command_files X_files(const X_options &options)
//       the files the run will write and the inputs they may not overwrite, checked before it
//   command_result run_X(const X_options &options, const command_context &context)
//       does the work and returns the texts to write; throws a failure where it cannot go on
//
// A command never prints: its notes go to context.note, its failures to the program's top-level
// handler (app/run_command.cpp), which prints them and picks the exit code, and its outputs are
// committed by the program, all or none. Only a progress bar (io/progress.hpp) draws itself.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "inference/likelihood_analysis.hpp"
#include "output/format.hpp"
#include "support/failure.hpp"

namespace CLI {
class App;
class Option;
class Validator;
} // namespace CLI

namespace mutfreq {

// The names --delimiter takes: auto (0: detected per file), comma, tab, semicolon, or the
// character itself. False for any other name.
bool delimiter_from_name(const std::string &name, char &delimiter);

// The check of --delimiter, naming the delimiters in words.
CLI::Validator delimiter_check();

// The range of a real option: its two ends, each closed (the value itself allowed) or open. An
// infinite end stands for "no bound"; the option's value is always finite.
struct real_range {
    double lowest;
    bool lowest_open;
    double highest;
    bool highest_open;
};

// The range as --help and the messages give it, each bound in its shortest round-trip form:
// "[0.5, 0.9999]", "(0, 2000]", "above 0", "at least 0".
std::string range_text(const real_range &range);

// Whether `text` reads whole (strtod) as a finite number inside `range`.
bool real_in_range(const std::string &text, const real_range &range);

// The check of every real option: a finite number within `range` (NaN and infinities refused),
// with a message that names the range, such as "must be a finite number in (0, 2000], not nan".
CLI::Validator real_check(const real_range &range);

// Base pairs of a repeat unit, a bin width or a tolerance: no capillary size standard reaches past
// 1,200 bp, so a distance of more than 2,000 bp between fragment sizes is a typing error.
inline constexpr double MAX_BASE_PAIRS = 2000;
inline constexpr real_range BASE_PAIR_RANGE{0, true, MAX_BASE_PAIRS, false};

// A change in repeats (the ends of --stutter-window): sizes at most MAX_BASE_PAIRS apart are at
// most that many repeats of one base apart.
inline constexpr real_range STUTTER_REPEAT_RANGE{-MAX_BASE_PAIRS, false, MAX_BASE_PAIRS, false};

// Peak heights in RFU: the instruments' detectors saturate near 32,000 RFU, so a threshold above a
// million would drop every peak ever measured.
inline constexpr double MAX_HEIGHT_RFU = 1e6;
inline constexpr real_range HEIGHT_RANGE{0, false, MAX_HEIGHT_RFU, false};

// A share of something (of the tallest peak, of the wells): 0 to 1, both included.
inline constexpr real_range SHARE_RANGE{0, false, 1, false};

// A probability strictly between 0 and 1 (a test's level, a power).
inline constexpr real_range OPEN_UNIT_RANGE{0, true, 1, true};

// A mutant fraction as the design calculator takes it: 0 (no mutants) up to, not including, 1.
inline constexpr real_range FRACTION_RANGE{0, false, 1, true};

// The width of an interval of a fraction: above 0, and 1 at most (the whole of [0, 1]).
inline constexpr real_range WIDTH_RANGE{0, true, 1, false};

// The levels at which the likelihood intervals are computed right.
inline constexpr real_range LEVEL_RANGE{inference::MIN_LEVEL, false, inference::MAX_LEVEL, false};

// A positive rate: any finite number above 0.
inline constexpr real_range POSITIVE_RANGE{0, true, std::numeric_limits<double>::infinity(), true};
// The check of --report: the report is HTML, so a file name with an extension ends in .html or
// .htm (in any case); a report written under another extension (r.pdf) would open as what it is
// not. A name without an extension (a FIFO, a device, "report") is taken as given.
CLI::Validator report_file_check();

// The seed when --seed is not given, so that the same input always gives the same output. Any
// 32-bit value is a valid seed of the uniform generator; this one is also the clock reading of a
// recorded regression output of the classic program.
inline constexpr std::int32_t DEFAULT_SEED = 12345;

// The classic program's number of bootstrap replicates.
inline constexpr int DEFAULT_REPLICATES = 1000;

// A million replicates of the largest data set take hours on one core; more is surely a typing
// error.
inline constexpr int MAX_REPLICATES = 1000000;

// More threads than this gives no speed on any machine this runs on.
inline constexpr int MAX_THREADS = 1024;

// Exit codes of the command line.
inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_BAD_DATA = 1; // input refused, an analysis failed, a file unusable
inline constexpr int EXIT_USAGE = 2;

// What a command gets from the program to run.
struct command_context {
    int argc = 0; // the command line as typed, for a report's provenance
    const char *const *argv = nullptr;
    // Shows one line on standard error at once (a warning, a note), as problem_line words it.
    std::function<void(const problem &)> note;
};

// The files a run will write, each with the option that names it (for the messages), and the
// inputs none of them may name.
struct command_files {
    std::vector<std::pair<std::string, std::string>> outputs;
    std::vector<std::string> inputs;
};

// One text a run writes, to `path` ("" or "-": standard output).
struct command_output {
    std::string path;
    std::string text;
};

// What a successful run writes: the files committed together (io/output_file.hpp), standard
// output written after the last of them; where a file cannot be written, no file changes and
// nothing reaches standard output.
struct command_result {
    std::vector<command_output> outputs;
};

// A note of the program's own: "mutfreq: TEXT".
inline problem program_note(std::string text) {
    return problem{PROGRAM_PLACE, std::move(text)};
}

// Lines already worded with their place (the table readers' "FILE:LINE: message"), as problems.
std::vector<problem> worded_problems(const std::vector<std::string> &lines);

// Adds --format to a subcommand: the formats `offered`, named in that order in the help and in the
// message for any other name; `format` keeps its value when the option is not given, and `given`
// (where not nullptr) is set when it is.
CLI::Option *add_format_option(CLI::App &command, output_format &format,
                               std::initializer_list<output_format> offered,
                               const std::string &description, bool *given = nullptr);

// One output of a run: a format written to `path` ("" or "-": standard output).
struct format_output {
    output_format format = output_format::text;
    std::string path;
    std::string option; // as given on the command line, for the messages ("-o", "--output json:r")
    bool operator==(const format_output &) const = default;
};

// Adds -o/--output to a command that writes several formats from one run (analyse, compare,
// plan). Each value is either
//   FILE          the one file of --format (at most one such value), or
//   FORMAT:FILE   that format to FILE ("-": standard output); repeatable
// A value is FORMAT:FILE when the text before its first colon is all letters; a file whose name
// starts so is given as ./NAME. `given` receives the values in order.
CLI::Option *add_outputs_option(CLI::App &command, std::vector<std::string> &given,
                                const std::string &description);

// The outputs of a run, from the -o/--output values and --format: the --format target first
// (to -o FILE, or to standard output when neither FILE nor FORMAT:FILE is given or --format was
// given without -o FILE), then every FORMAT:FILE in order. `plain_file` receives the -o FILE
// value ("" when none). Throws a failure of kind usage for an unknown format, one not `offered`,
// FORMAT: without a file, two FILE values and two standard outputs; two names of one file are
// refused with the other files, before the run (app/run_command.cpp).
std::vector<format_output> split_outputs(const std::vector<std::string> &given,
                                         output_format format, bool format_given,
                                         std::initializer_list<output_format> offered,
                                         std::string &plain_file);

// The outputs of options parsed before split_outputs made them (a test's own options): the one
// target of `format` and `path`.
std::vector<format_output> outputs_or(const std::vector<format_output> &outputs,
                                      output_format format, const std::string &path);

// The outputs as command_files names them: each with its option as given.
void add_output_files(command_files &files, const std::vector<format_output> &outputs);

} // namespace mutfreq
