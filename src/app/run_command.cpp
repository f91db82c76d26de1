#include "app/run_command.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/command_line.hpp"
#include "app/command_table.hpp"
#include "classic/dispatch.hpp"
#include "io/output_file.hpp"
#include "support/failure.hpp"

namespace mutfreq {
namespace {

void print_line(const problem &found) {
    const std::string line = problem_line(found) + "\n";
    std::fputs(line.c_str(), stderr);
}

// The classic program prints no menu: it waits for its mode character. Typed at a terminal, that
// is a blank screen, so one line on standard error says what it waits for; standard output, and
// everything when the input is a file or a pipe, stays as the classic program writes it.
constexpr const char *TERMINAL_HINT =
    "mutfreq: the classic program waits for its mode on standard input: 2 analyses the built-in "
    "example, 3 asks for your data, 0 ends; 'mutfreq --help' lists the commands\n";

int run_classic_program() {
    if (isatty(STDIN_FILENO) == 1) {
        std::fputs(TERMINAL_HINT, stderr);
    }
    return run_program();
}

// The exit code of a failure of each kind.
int exit_code_of(failure_kind kind) {
    return kind == failure_kind::usage ? EXIT_USAGE : EXIT_BAD_DATA;
}

// The target checked for `path`, or nullptr for standard output ("" or "-").
const output_target *target_of(const std::vector<output_target> &targets, const std::string &path) {
    for (const output_target &target : targets) {
        if (target.path == path) {
            return &target;
        }
    }
    return nullptr;
}

// Runs one command: its output files are checked before it starts (two names for one file or an
// output naming an input is a usage failure, a file that cannot be written an output failure),
// and what it returns is committed after it, each text to its file or to standard output. Where
// any of them fails, no file is changed.
void run_command(const parsed_command &command, const command_context &context) {
    const command_descriptor *descriptor = command_of(command.kind);
    if (descriptor == nullptr) {
        return;
    }
    const command_files files = descriptor->files(command);
    output_check check = check_outputs(files.outputs, files.inputs);
    if (!check.targets) {
        throw failure(check.usage ? failure_kind::usage : failure_kind::output,
                      std::vector<problem>{std::move(check.targets).refused()});
    }
    command_result result = descriptor->run(command, context);
    output_transaction outputs;
    for (command_output &output : result.outputs) {
        if (const output_target *target = target_of(*check.targets, output.path)) {
            if (outcome<void> staged = outputs.stage(*target, std::move(output.text)); !staged) {
                throw failure(failure_kind::output,
                              std::vector<problem>{std::move(staged).refused()});
            }
        } else {
            outputs.stage_stdout(std::move(output.text));
        }
    }
    if (outcome<void> committed = outputs.commit(); !committed) {
        throw failure(failure_kind::output, std::vector<problem>{std::move(committed).refused()});
    }
}

} // namespace

int run_command_line(int argc, const char *const *argv) {
    if (argc <= 1) {
        return run_classic_program();
    }
    const unsigned processors = std::thread::hardware_concurrency();
    parsed_command command;
    try {
        command =
            parse_command_line(argc, argv, processors == 0 ? 1 : static_cast<int>(processors));
    } catch (const failure &refused) {
        // Arguments that make no command: the problem and where to read how they go.
        for (const problem &found : refused.problems()) {
            print_line(found);
        }
        std::fputs("Run 'mutfreq --help' for more information.\n", stderr);
        return exit_code_of(refused.kind());
    }
    switch (command.kind) {
    case command_kind::classic:
        return run_classic_program();
    case command_kind::finished:
        std::fputs(command.out_text.c_str(), stdout);
        std::fputs(command.err_text.c_str(), stderr);
        return command.exit_code;
    default:
        break;
    }
    const command_context context{argc, argv, print_line};
    try {
        run_command(command, context);
    } catch (const failure &failed) {
        for (const problem &found : failed.problems()) {
            print_line(found);
        }
        return exit_code_of(failed.kind());
    }
    return EXIT_DONE;
}

} // namespace mutfreq
