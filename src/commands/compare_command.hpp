// `mutfreq compare`: tests of equal mutant fractions, in two forms told apart by the arguments.
//
//   mutfreq compare F1 SE1 F2 SE2     exactly four arguments, each a finite decimal number: the
//                                     classic two-sample Z test of two fractions with their
//                                     standard errors (inference/z_test.hpp), as the classic
//                                     program's comparison modes compute it
//   mutfreq compare FILE... [--subjects A,B,...]
//                                     anything else: the subjects of the table files (all of them,
//                                     or those named, in the order named) compared by the
//                                     likelihood-ratio test of equal fractions and every pair by
//                                     one- and two-sided tests with Holm's adjustment
//                                     (inference/fraction_comparison.hpp)
//
// A table file whose name reads as a number is given as ./NAME. Parsing fills compare_options;
// run_compare returns the text to write and the messages, and never prints.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inference/spectrum.hpp"
#include "output/format.hpp"

namespace CLI {
class App;
}

namespace mutfreq {

struct compare_options {
    std::vector<std::string> arguments; // as given: four numbers or the files
    bool numbers = false;               // the four-number form
    std::array<double, 4> values{};     // F1 SE1 F2 SE2, in the four-number form
    std::string subjects;               // --subjects as given, comma separated; empty: all
    output_format format = output_format::text;
    char delimiter = 0; // of the input tables; 0: detected
    std::string output_file;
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
CLI::App *add_compare_subcommand(CLI::App &app, compare_options &options);

// After parsing: decides the form and checks the numbers. Returns a usage error, or "".
std::string finish_compare_options(compare_options &options);

struct compare_outcome {
    int exit_code = 0;
    std::string text;                  // the output, when exit_code is 0
    std::string report_html;           // the report, when exit_code is 0 and one was asked for
    std::vector<std::string> messages; // for standard error, each one line without its end
};

// argc and argv: the command line as typed, for the report's provenance.
compare_outcome run_compare(const compare_options &options, int argc, const char *const *argv);

} // namespace mutfreq
