// `mutfreq compare`: tests of equal mutant fractions, in two forms told apart by the arguments.
//
//   mutfreq compare F1 SE1 F2 SE2     exactly four arguments, each a finite decimal number: the
//                                     classic two-sample Z test of two fractions with their
//                                     standard errors (inference/z_test.hpp), as the classic
//                                     program's comparison modes compute it
//   mutfreq compare FILE... [--subjects A,B,...] [--subjects-file NAMES]
//                                     anything else: the subjects of the table files (all of them,
//                                     or those named, in the order named) compared by the
//                                     likelihood-ratio test of equal fractions and every pair by
//                                     one- and two-sided tests with Holm's adjustment, each
//                                     subject's fraction and each pair's ratio and difference
//                                     with profile-likelihood intervals at --level
//                                     (inference/fraction_comparison.hpp)
//
// --subjects takes a list in CSV's quoting (RFC 4180): names separated by commas, a name holding a
// comma or a quote written in double quotes with its quotes doubled ("Smith, J.",S02); the option
// may be repeated, its lists joining in order. --subjects-file names one subject per line, each
// line taken as it stands (a final CR dropped, blank lines skipped). Both may be given: the
// option's names first.
//
// A table file whose name reads as a number is given as ./NAME. Declared and run as every command
// is (command_options.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_options.hpp"
#include "inference/spectrum.hpp"
#include "output/format.hpp"
#include "support/default_level.hpp"

namespace CLI {
class App;
}

namespace mutfreq {

struct compare_options {
    std::vector<std::string> arguments; // as given: four numbers or the files
    bool numbers = false;               // the four-number form
    std::array<double, 4> values{};     // F1 SE1 F2 SE2, in the four-number form
    std::vector<std::string> subjects;  // each --subjects as given, a CSV-quoted list; empty: all
    std::string subjects_file;          // --subjects-file: one name per line
    double level = DEFAULT_LEVEL;       // of every likelihood interval
    char delimiter = 0;                 // of the input tables; 0: detected
    output_format format = output_format::text;
    std::string output_file; // -o FILE, of --format; empty or "-": standard output
    // -o/--output as given, and the outputs finish_compare_options makes of them with --format
    // (command_options.hpp: split_outputs); empty: the one output of format and output_file.
    bool format_given = false;
    std::vector<std::string> output_given;
    std::vector<format_output> outputs;
    // --report: also an HTML report of the comparison with each subject's analysis (its bootstrap
    // at the default seed and number of replicates, on `threads` threads); only with files.
    std::string report_file;
    int threads = 1;
    // --measure: the figure compared; empty for the mutant fraction (the default), else that of
    // the spectrum, with --lineage larger|smaller for a lineage's fraction and the spectrum's
    // --repeat-unit and --stutter-window.
    std::optional<inference::spectrum_measure> measure;
    std::string measure_name = "fraction";
    std::string lineage; // "larger" or "smaller"; only with --measure lineage
    inference::spectrum_settings spectrum;
    // The parametric-bootstrap calibration of the likelihood-ratio tests: draws per test (0: the
    // chi-square p-values only) and their seed.
    int simulations = 999;
    std::int64_t seed = 12345;
};

extern const char *const COMPARE_EXAMPLES;

// Adds the `compare` subcommand and its options to the command line.
void add_compare_options(CLI::App &command, compare_options &options);

// After parsing: decides the form and checks the numbers.
void finish_compare_options(compare_options &options);

command_files compare_files(const compare_options &options);

// The input's warnings go to context.note only when the comparison is made or the input is
// refused. A subject named twice in --subjects is a usage failure; a subject not found, fewer
// than two, or a comparison that cannot be computed, a bad_input or computation failure.
command_result run_compare(const compare_options &options, const command_context &context);

} // namespace mutfreq
