#include "app/command_line.hpp"

#include <CLI/CLI.hpp>
#include <sstream>

namespace mutfreq {
namespace {

const char *const PROGRAM_DESCRIPTION = R"(Examples:
  mutfreq analyse counts.csv                      a text report per subject
  mutfreq analyse --format tsv -o results.tsv a.csv b.tsv
  mutfreq analyse --format json --seed 42 - < counts.tsv
  mutfreq analyse --format tsv --alleles counts.csv   one row per subject and allele
  mutfreq compare a.csv b.csv --subjects S01,S02  are the mutant fractions equal?
  mutfreq plan --run 0.5:48 --run 1:48 --progenitor-rate 0.6 0.6 --fraction 0.005
                                                  what a design of runs will deliver
  mutfreq count --samples sheet.csv --repeat-unit 4 export.txt > counts.csv
                                                  call the wells of peak tables and count
  mutfreq peaks -o export.txt --qc qc.tsv *.fsa   size trace files and call their peaks
  mutfreq                                         the classic program (mode on standard input)

mutfreq estimates, from limiting-dilution PCR counts of size-labelled alleles, the Poisson rate of
every allele by maximum likelihood, the total rate 1/d0 and d0, the genome equivalents each run
really held, and the mutant fraction, with bootstrap standard errors and 95% intervals.
Run 'mutfreq analyse --help' for the input layouts, formats and options, 'mutfreq plan --help'
for the design calculator.
)";

} // namespace

parsed_command parse_command_line(int argc, const char *const *argv, int default_threads) {
    parsed_command command;
    if (argc <= 1) {
        command.kind = command_kind::classic;
        return command;
    }

    const std::string first = argv[1];
    if (first.empty() ||
        (first[0] != '-' && first != "analyse" && first != "analyze" && first != "compare" &&
         first != "plan" && first != "count" && first != "peaks")) {
        throw failure(failure_kind::usage, "unknown command '" + first + "'");
    }

    CLI::App app(PROGRAM_DESCRIPTION, "mutfreq");
    app.set_version_flag("--version", std::string("mutfreq ") + MUTFREQ_VERSION);
    app.require_subcommand(1);
    app.failure_message(CLI::FailureMessage::simple);

    // The subcommands in the order --help lists them.
    command.analyse.threads = default_threads;
    CLI::App *analyse = add_analyse_subcommand(app, command.analyse);
    command.compare.threads = default_threads;
    CLI::App *compare = add_compare_subcommand(app, command.compare);
    command.plan.threads = default_threads;
    CLI::App *plan = add_plan_subcommand(app, command.plan);
    CLI::App *count = add_count_subcommand(app, command.count);
    CLI::App *peaks = add_peaks_subcommand(app, command.peaks);

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success &success) {
        std::ostringstream out;
        std::ostringstream err;
        command.exit_code = app.exit(success, out, err) == 0 ? EXIT_DONE : EXIT_USAGE;
        // The help of a subcommand starts with its examples, like the program's own.
        const char *examples = analyse->parsed()   ? ANALYSE_EXAMPLES
                               : compare->parsed() ? COMPARE_EXAMPLES
                               : plan->parsed()    ? PLAN_EXAMPLES
                               : count->parsed()   ? COUNT_EXAMPLES
                               : peaks->parsed()   ? PEAKS_EXAMPLES
                                                   : "";
        command.out_text = examples + out.str();
        command.err_text = err.str();
        return command;
    } catch (const CLI::ParseError &error) {
        throw failure(failure_kind::usage, error.what());
    }

    if (analyse->parsed()) {
        finish_analyse_options(command.analyse);
        command.kind = command_kind::analyse;
    } else if (compare->parsed()) {
        finish_compare_options(command.compare);
        command.kind = command_kind::compare;
    } else if (plan->parsed()) {
        finish_plan_options(command.plan);
        command.kind = command_kind::plan;
    } else if (count->parsed()) {
        finish_count_options(command.count);
        command.kind = command_kind::count;
    } else if (peaks->parsed()) {
        finish_peaks_options(command.peaks);
        command.kind = command_kind::peaks;
    }
    return command;
}

} // namespace mutfreq
