// `mutfreq plan`: the options of the design calculator and running it.
//
//   mutfreq plan --run 0.5:48 --run 1:48 --progenitor-rate 0.6 0.6 --fraction 0.005
//
// add_plan_command declares the subcommand and its options on the program's CLI11 application;
// after parsing, finish_plan_options turns the parsed values into a plan request (or a usage
// problem). run_plan makes the plan and its text; the command line's front end shows the
// progress and writes the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/format.hpp"
#include "plan/plan.hpp"

namespace CLI {
class App;
}

namespace mutfreq {

// The values as parsed, before they are checked together.
struct plan_arguments {
    std::vector<std::string> runs; // GE:WELLS
    std::string design_file;       // a table whose runs are the design (counts ignored)
    std::string subject;           // the subject of design_file to take (default: the first)
    std::vector<double> progenitor_rate;
    double fraction = -1;
    int mutants = 1;
    int simulations = plan::DEFAULT_SIMULATIONS;
    std::int64_t seed = 0; // add_plan_command sets the default, the same as analyse's
    double level = DEFAULT_LEVEL;
    int replicates = plan::DEFAULT_CLASSIC_REPLICATES;
    bool likelihood_only = false;
    std::optional<double> compare_to;
    double alpha = plan::DEFAULT_ALPHA;
    std::optional<double> target_width;
    bool same_wells = false; // the search gives every run the same wells
    std::optional<double> power;
    output_format format = output_format::text;
    std::string output_file;
    int threads = 1;
    bool quiet = false;
};

struct plan_options {
    plan::plan_request request; // the design is empty when it comes from design_file
    std::string design_file;
    std::string subject;
    output_format format = output_format::text;
    std::string output_file; // empty or "-": standard output
    bool quiet = false;
};

CLI::App *add_plan_command(CLI::App &app, plan_arguments &arguments, int default_threads);

// Examples shown first in `mutfreq plan --help`.
extern const char *const PLAN_EXAMPLES;

// An empty string when the arguments make a plan request (set in `options`); else the problem.
std::string finish_plan_options(const plan_arguments &arguments, plan_options &options);

// Reads the design file if there is one, makes the plan (reporting its progress) and sets `text`
// to it in the chosen format. Returns EXIT_DONE, or EXIT_BAD_DATA when the design file was
// refused, the plan was refused or its target not reached; the problem is then on standard error
// and `text` is empty.
int run_plan(const plan_options &options, const plan::plan_progress &on_progress,
             std::string &text);

} // namespace mutfreq
