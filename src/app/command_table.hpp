// The subcommands of the command line, one descriptor each, in the order `mutfreq --help` lists
// them. Everything that names a command comes from this table: the names (and aliases) the parser
// accepts, the subcommands CLI11 registers with their one-line summaries, the examples that open
// `mutfreq --help` and `mutfreq NAME --help`, and the dispatch from a parsed command to its run. A
// command declares its options and runs in its own file (commands/, command_options.hpp); a new
// command is one more row here.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "app/command_line.hpp"

namespace CLI {
class App;
}

namespace mutfreq {

struct command_descriptor {
    std::string_view name;
    std::vector<std::string_view> aliases;
    command_kind kind;
    std::string_view summary;  // its line in the list of subcommands of `mutfreq --help`
    std::string_view overview; // its lines among the examples of `mutfreq --help`
    const char *examples;      // what `mutfreq NAME --help` starts with
    // Declares the options on `command` (the subcommand already made under `name`), bound to
    // this command's member of `parsed`; `default_threads` is --threads when not given.
    void (*declare)(CLI::App &command, parsed_command &parsed, int default_threads);
    // After parsing: checks the options together (throws a failure of kind usage).
    void (*finish)(parsed_command &parsed);
    // The files the run writes and the inputs they may not name, checked before it starts.
    command_files (*files)(const parsed_command &parsed);
    // Does the work and returns the texts to commit.
    command_result (*run)(const parsed_command &parsed, const command_context &context);
};

// Every subcommand, in the order of --help.
std::span<const command_descriptor> command_table();

// The descriptor whose name or alias is `word`, or nullptr.
const command_descriptor *find_command(std::string_view word);

// The descriptor of a parsed command's kind, or nullptr for classic and finished.
const command_descriptor *command_of(command_kind kind);

} // namespace mutfreq
