/*
 * Builds a CLI11 parser from the command table and turns argv into one parsed_command. Each
 * descriptor's declare binds options to members of that value, the parse fills them in, and the
 * matched descriptor's finish then checks them. Help and version texts are captured rather than
 * printed, so the caller does all the output. Other parse errors leave as usage failures.
 */
#include "app/command_line.hpp"

#include <CLI/CLI.hpp>
#include <sstream>
#include <utility>
#include <vector>

#include "app/command_table.hpp"

namespace mutfreq {
namespace {

const char *const PROGRAM_SUMMARY =
    R"(mutfreq estimates, from limiting-dilution PCR counts of size-labelled alleles, the Poisson rate of
every allele by maximum likelihood, the total rate 1/d0 and d0, the genome equivalents each run
really held, and the mutant fraction, with bootstrap standard errors and 95% intervals.
Run 'mutfreq analyse --help' for the input layouts, formats and options, 'mutfreq plan --help'
for the design calculator.
)";

// The examples that open `mutfreq --help`: each command's (command_table.cpp), then the classic
// program's.
std::string program_description() {
    std::string text = "Examples:\n";
    for (const command_descriptor &command : command_table()) {
        text += command.overview;
    }
    text += "  mutfreq                                         the classic program (mode on "
            "standard input)\n\n";
    return text + PROGRAM_SUMMARY;
}

} // namespace

parsed_command parse_command_line(int argc, const char *const *argv, int default_threads) {
    // Declared before the parser because the options are bound to its members. Its kind starts as
    // finished, which the help and version path relies on.
    parsed_command command;
    if (argc <= 1) {
        command.kind = command_kind::classic;
        return command;
    }

    const std::string first = argv[1];
    // A leading '-' goes on to CLI11, so `--help` passes, while a bare word that is neither a name
    // nor an alias is refused here.
    if (first.empty() || (first[0] != '-' && find_command(first) == nullptr)) {
        throw failure(failure_kind::usage, "unknown command '" + first + "'");
    }

    CLI::App app(program_description(), "mutfreq");
    app.set_version_flag("--version", std::string("mutfreq ") + MUTFREQ_VERSION);
    app.require_subcommand(1);
    app.failure_message(CLI::FailureMessage::simple);

    std::vector<std::pair<const command_descriptor *, CLI::App *>> declared;
    for (const command_descriptor &descriptor : command_table()) {
        CLI::App *subcommand =
            app.add_subcommand(std::string(descriptor.name), std::string(descriptor.summary));
        for (const std::string_view alias : descriptor.aliases) {
            subcommand->alias(std::string(alias));
        }
        descriptor.declare(*subcommand, command, default_threads);
        declared.emplace_back(&descriptor, subcommand);
    }
    // Gives nullptr when no subcommand was reached, as with `mutfreq --help`; no examples are then
    // added.
    const auto parsed = [&declared]() -> const command_descriptor * {
        for (const auto &[descriptor, subcommand] : declared) {
            if (subcommand->parsed()) {
                return descriptor;
            }
        }
        return nullptr;
    };

    // CLI::Success derives from CLI::ParseError, so its handler must come first, or `--help` would
    // end as a usage failure.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success &success) {
        std::ostringstream out;
        std::ostringstream err;
        command.exit_code = app.exit(success, out, err) == 0 ? EXIT_DONE : EXIT_USAGE;
        // The help of a subcommand starts with its examples, like the program's own.
        const command_descriptor *asked = parsed();
        command.out_text = (asked != nullptr ? asked->examples : "") + out.str();
        command.err_text = err.str();
        return command;
    } catch (const CLI::ParseError &error) {
        throw failure(failure_kind::usage, error.what());
    }

    if (const command_descriptor *descriptor = parsed()) {
        // May throw. Only after it passes does the kind change from finished to a runnable
        // command.
        descriptor->finish(command);
        command.kind = descriptor->kind;
    }
    return command;
}

} // namespace mutfreq
