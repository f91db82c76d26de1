/*
 * Holds the constant table of subcommands and two linear lookups over it, by typed word and by
 * command_kind. Each row joins a command's texts to small lambdas that forward to that command's
 * functions, handing them its own member of parsed_command. The parser calls declare before it
 * reads the arguments and finish afterwards; the runner then calls files, checks the outputs, and
 * calls run last. The span and the pointers handed out refer to the static array, so callers may
 * keep them without owning anything.
 */
#include "app/command_table.hpp"

#include <algorithm>
#include <array>

namespace mutfreq {
namespace {

// The examples of `mutfreq --help`, one block per command; the last line, the classic program, is
// the program's own (command_line.cpp).
constexpr std::string_view ANALYSE_OVERVIEW =
    "  mutfreq analyse counts.csv                      a text report per subject\n"
    "  mutfreq analyse --format tsv -o results.tsv a.csv b.tsv\n"
    "  mutfreq analyse --format json --seed 42 - < counts.tsv\n"
    "  mutfreq analyse --format tsv --alleles counts.csv   one row per subject and allele\n"
    "  mutfreq analyse --output json:r.json --output tsv:r.tsv counts.csv\n"
    "                                                  several formats from one run\n";
// Each block ends in a newline because program_description() joins them with nothing in between.
constexpr std::string_view COMPARE_OVERVIEW =
    "  mutfreq compare a.csv b.csv --subjects S01,S02  are the mutant fractions equal?\n";
constexpr std::string_view PLAN_OVERVIEW =
    "  mutfreq plan --run 0.5:48 --run 1:48 --progenitor-rate 0.6 0.6 --fraction 0.005\n"
    "                                                  what a design of runs will deliver\n";
constexpr std::string_view COUNT_OVERVIEW =
    "  mutfreq count --samples sheet.csv --repeat-unit 4 export.txt > counts.csv\n"
    "                                                  call the wells of peak tables and count\n";
constexpr std::string_view PEAKS_OVERVIEW =
    "  mutfreq peaks -o export.txt --qc qc.tsv *.fsa   size trace files and call their peaks\n";

// The formula is quoted in the example because a shell would otherwise split it at its spaces.
constexpr std::string_view MODEL_OVERVIEW =
    "  mutfreq model counts.csv --covariates cohort.csv --formula \"~ age + tissue\"\n"
    "                                                  how the fraction depends on covariates\n";

// Values match the fields of command_descriptor by position. The lambdas capture nothing, which
// lets them convert to plain function pointers; state can reach them only through their arguments.
// The row count is written out: a seventh row does not compile until it is raised, and a count
// above the number of rows would leave an empty descriptor with null function pointers and the
// zero kind, classic.
const std::array<command_descriptor, 6> COMMANDS{{
    {"analyse",
     {"analyze"},
     command_kind::analyse,
     "Analyse the subjects of table files",
     ANALYSE_OVERVIEW,
     ANALYSE_EXAMPLES,
     [](CLI::App &command, parsed_command &parsed, int default_threads) {
         // Set before the options are bound, so the default is already in place when parsing
         // starts and stays if --threads is not given.
         parsed.analyse.threads = default_threads;
         add_analyse_options(command, parsed.analyse);
     },
     [](parsed_command &parsed) { finish_analyse_options(parsed.analyse); },
     [](const parsed_command &parsed) { return analyse_files(parsed.analyse); },
     [](const parsed_command &parsed, const command_context &context) {
         // Receives the options as finish left them; parsed is const here, so files and run work
         // from the same values.
         return run_analyse(parsed.analyse, context);
     }},
    {"compare",
     {},
     command_kind::compare,
     "Test whether mutant fractions are equal",
     COMPARE_OVERVIEW,
     COMPARE_EXAMPLES,
     [](CLI::App &command, parsed_command &parsed, int default_threads) {
         parsed.compare.threads = default_threads;
         add_compare_options(command, parsed.compare);
     },
     [](parsed_command &parsed) { finish_compare_options(parsed.compare); },
     [](const parsed_command &parsed) { return compare_files(parsed.compare); },
     [](const parsed_command &parsed, const command_context &context) {
         return run_compare(parsed.compare, context);
     }},
    {"model",
     {},
     command_kind::model,
     "Fit how a figure depends on covariates over the subjects of a cohort",
     MODEL_OVERVIEW,
     MODEL_EXAMPLES,
     [](CLI::App &command, parsed_command &parsed, int default_threads) {
         parsed.model.threads = default_threads;
         add_model_options(command, parsed.model);
     },
     [](parsed_command &parsed) { finish_model_options(parsed.model); },
     [](const parsed_command &parsed) { return model_files(parsed.model); },
     [](const parsed_command &parsed, const command_context &context) {
         return run_model(parsed.model, context);
     }},
    {"plan",
     {},
     command_kind::plan,
     "How many wells an experiment needs",
     PLAN_OVERVIEW,
     PLAN_EXAMPLES,
     [](CLI::App &command, parsed_command &parsed, int default_threads) {
         parsed.plan.threads = default_threads;
         add_plan_options(command, parsed.plan);
     },
     [](parsed_command &parsed) { finish_plan_options(parsed.plan); },
     [](const parsed_command &parsed) { return plan_files(parsed.plan); },
     [](const parsed_command &parsed, const command_context &context) {
         return run_plan(parsed.plan, context);
     }},
    {"count",
     {},
     command_kind::count,
     "Call the alleles of every well from peak tables and count",
     COUNT_OVERVIEW,
     COUNT_EXAMPLES,
     [](CLI::App &command, parsed_command &parsed, int) {
         // The thread default is left unnamed because this command does not use it, but the
         // parameter must stay for the lambda to fit the declare pointer.
         add_count_options(command, parsed.count);
     },
     [](parsed_command &parsed) { finish_count_options(parsed.count); },
     [](const parsed_command &parsed) { return count_files(parsed.count); },
     [](const parsed_command &parsed, const command_context &context) {
         return run_count(parsed.count, context);
     }},
    {"peaks",
     {},
     command_kind::peaks,
     "Size trace files (.fsa, .hid) and write their peaks as a peak table",
     PEAKS_OVERVIEW,
     PEAKS_EXAMPLES,
     [](CLI::App &command, parsed_command &parsed, int) {
         add_peaks_options(command, parsed.peaks);
     },
     [](parsed_command &parsed) { finish_peaks_options(parsed.peaks); },
     [](const parsed_command &parsed) { return peaks_files(parsed.peaks); },
     [](const parsed_command &parsed, const command_context &context) {
         return run_peaks(parsed.peaks, context);
     }},
}};

} // namespace

// The order of the rows is the order in which subcommands are registered and their examples
// printed.
std::span<const command_descriptor> command_table() {
    return COMMANDS;
}

// Compares whole words, case included: "analyze" gives the same descriptor as "analyse", while
// "analy" gives nullptr. The first matching row wins, so a name or alias used twice would hide the
// later row.
const command_descriptor *find_command(std::string_view word) {
    for (const command_descriptor &command : COMMANDS) {
        if (command.name == word || std::find(command.aliases.begin(), command.aliases.end(),
                                              word) != command.aliases.end()) {
            return &command;
        }
    }
    return nullptr;
}

// Relies on each kind standing in one row only. No row has classic or finished, so those fall
// through to nullptr, on which run_command returns without doing anything.
const command_descriptor *command_of(command_kind kind) {
    for (const command_descriptor &command : COMMANDS) {
        if (command.kind == kind) {
            return &command;
        }
    }
    return nullptr;
}

} // namespace mutfreq
