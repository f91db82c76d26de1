// `mutfreq plan`: the options of the design calculator and running it.
//
//   mutfreq plan --run 0.5:48 --run 1:48 --progenitor-rate 0.6 0.6 --fraction 0.005
//
// Declared and run as every command is (command_options.hpp). The design calculator's problems
// (plan/plan_problem.hpp) are put into words here, with the names of the options that gave the
// values: wrong values on the command line are a usage failure, values of a --design file or a
// target that cannot be searched for a bad_input failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_options.hpp"
#include "output/format.hpp"
#include "plan/cohort_power.hpp"
#include "plan/plan.hpp"

namespace CLI {
class App;
}

namespace mutfreq {

struct plan_options {
    // As parsed.
    std::vector<std::string> runs; // GE:WELLS
    std::string design_file;       // a table whose runs are the design (counts ignored)
    std::string subject;           // the subject of design_file to take (default: the first)
    std::vector<double> progenitor_rate;
    std::optional<double> fraction;
    int mutants = 1;
    std::optional<int> simulations; // default: plan::DEFAULT_SIMULATIONS, with --cohort
                                    // plan::DEFAULT_COHORT_SIMULATIONS
    std::int64_t seed = DEFAULT_SEED;
    double level = DEFAULT_LEVEL;
    int replicates = plan::DEFAULT_CLASSIC_REPLICATES;
    bool likelihood_only = false;
    std::optional<double> compare_to;
    double alpha = plan::DEFAULT_ALPHA;
    std::optional<double> target_width;
    bool same_wells = false; // the search gives every run the same wells
    std::optional<double> power;
    output_format format = output_format::text;
    std::string output_file; // -o FILE, of --format; empty or "-": standard output
    // -o/--output as given, and the outputs finish_plan_options makes of them with --format
    // (command_options.hpp: split_outputs); empty: the one output of format and output_file.
    bool format_given = false;
    std::vector<std::string> output_given;
    std::vector<format_output> outputs;
    int threads = 1;
    bool quiet = false;
    // The cohort plan (--cohort N): the subjects, the covariate's distribution as
    // "normal:MEAN:SD" or "uniform:LOW:HIGH", the coefficients on the logit scale and the
    // subjects per group.
    std::optional<std::int64_t> cohort;
    std::string covariate = "normal:0:1";
    std::optional<double> intercept;
    std::optional<double> slope;
    double sigma = 0;
    std::int64_t group_size = 1;
    // Made by finish_plan_options; its design is empty when it comes from design_file. With
    // --cohort, cohort_request is made instead (its layout's design likewise).
    plan::plan_request request;
    plan::cohort_power_request cohort_request;
};

void add_plan_options(CLI::App &command, plan_options &options);

// Examples shown first in `mutfreq plan --help`.
extern const char *const PLAN_EXAMPLES;

// Makes the plan request from the values parsed, and checks it as far as it is known without the
// design file.
void finish_plan_options(plan_options &options);

command_files plan_files(const plan_options &options);

// Reads the design file if there is one, makes the plan (showing its progress) and returns it in
// the chosen format.
command_result run_plan(const plan_options &options, const command_context &context);

// A problem of the design calculator in words, naming the options that gave the values.
std::string plan_problem_text(const plan::plan_problem &problem);

} // namespace mutfreq
