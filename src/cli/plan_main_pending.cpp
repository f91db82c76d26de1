// Stand-in entry point for `plan` until the program's command line is on this branch.
#include <sstream>
#include <thread>

#include "cli/plan_command.hpp"

int main(int argc, char **argv) {
    CLI::App app("mutfreq", "mutfreq");
    app.require_subcommand(1);
    mutfreq::plan_arguments arguments;
    // hardware_concurrency may return 0 when the number is unknown; the default for the threads is
    // then 1.
    const unsigned processors = std::thread::hardware_concurrency();
    mutfreq::add_plan_command(app, arguments, processors == 0 ? 1 : static_cast<int>(processors));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        // CLI11 throws for --help too; app.exit prints the help or the error and returns the
        // matching exit code, 0 for help.
        return app.exit(error);
    }
    mutfreq::plan_options options;
    const std::string problem = mutfreq::finish_plan_options(arguments, options);
    if (!problem.empty()) {
        std::fprintf(stderr, "mutfreq: %s\n", problem.c_str());
        return 2;
    }
    return mutfreq::run_plan(options);
}
