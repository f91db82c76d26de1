// `mutfreq plan`: the options of the design calculator and running it.
//
//   mutfreq plan --run 0.5:48 --run 1:48 --progenitor-rate 0.6 0.6 --fraction 0.005
//
// add_plan_command declares the subcommand and its options on the program's CLI11 application;
// after parsing, finish_plan_options turns the parsed values into a plan request (or a usage
// problem). run_plan makes the plan, writes it, and returns the exit code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "plan/plan.hpp"

namespace mutfreq {

// The seed of the simulations when --seed is not given, so that a plan is the same every time.
inline constexpr std::int32_t PLAN_DEFAULT_SEED = 12345;

enum class plan_format { text, tsv, csv, json };

// The values as parsed, before they are checked together.
struct plan_arguments {
    std::vector<std::string> runs; // GE:WELLS
    std::string design_file;       // a table whose runs are the design (counts ignored)
    std::string subject;           // the subject of design_file to take (default: the first)
    std::vector<double> progenitor_rate;
    double fraction = -1;
    int mutants = 1;
    int simulations = plan::DEFAULT_SIMULATIONS;
    std::int64_t seed = PLAN_DEFAULT_SEED;
    double level = plan::DEFAULT_LEVEL;
    int replicates = plan::DEFAULT_CLASSIC_REPLICATES;
    bool likelihood_only = false;
    double compare_to = -1;
    double alpha = plan::DEFAULT_ALPHA;
    double target_width = -1;
    double power = -1;
    std::string format = "text";
    std::string output_file;
    int threads = 1;
    bool quiet = false;
};

struct plan_options {
    plan::plan_request request; // the design is empty when it comes from design_file
    std::string design_file;
    std::string subject;
    plan_format format = plan_format::text;
    std::string output_file; // empty or "-": standard output
    bool quiet = false;
};

CLI::App *add_plan_command(CLI::App &app, plan_arguments &arguments, int default_threads);

// Examples shown first in `mutfreq plan --help`.
extern const char *const PLAN_EXAMPLES;

// An empty string when the arguments make a plan request (set in `options`); else the problem.
std::string finish_plan_options(const plan_arguments &arguments, plan_options &options);

// Exit codes: 0 done, 1 the design file was refused, the plan was refused or its target not
// reached (nothing on stdout).
int run_plan(const plan_options &options);

} // namespace mutfreq
