// `mutfreq model COUNTS... --covariates COV --formula F`: the cohort model of a figure (the
// mutant, expansion or contraction fraction, or a lineage's mean change) over every subject of
// the count tables (or of peak tables counted first, with --samples), as analyse reads them:
//     link(theta_i) = x_i' beta + sigma z_g(i),   z_g ~ N(0, 1),
// x_i the subject's row of the formula's design (model/design.hpp) from the covariates
// (model/covariates.hpp), g(i) its group (--group-by; else its own), fitted to the subjects'
// profile likelihoods by inference/cohort_model.hpp. Writes the coefficient table, sigma, the
// log-likelihood and the subjects' fitted values (output/model_writers.hpp), with --two-stage the
// least-squares fit to the subjects' own estimates beside it, and with --report an HTML report.
//
// Refused as bad input (exit 1, nothing written), each with the file and line it stems from: a
// subject of the counts without covariates, covariates of a subject the counts do not have,
// everything build_design refuses, and fewer subjects fitted than coefficients + 2. A subject
// whose figure is not estimable is left out with a warning naming it. Declared and run as every
// command is (command_options.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_options.hpp"
#include "commands/count_command.hpp"
#include "inference/cohort_model.hpp"
#include "model/formula.hpp"

namespace CLI {
class App;
}

namespace mutfreq {

struct model_options {
    std::vector<std::string> files;
    std::string covariates;
    std::string formula_text;
    model_formula formula; // parsed by finish_model_options
    std::string figure_name = "fraction";
    inference::cohort_figure_settings figure;
    std::string lineage;                       // mean-change: "larger" (default) or "smaller"
    std::string group_by;                      // empty: each subject its own group
    std::vector<std::string> references_given; // COLUMN=LEVEL, as given
    std::vector<std::pair<std::string, std::string>> references;
    double level = DEFAULT_LEVEL;
    output_format format = output_format::text;
    std::string output_file;
    bool format_given = false;
    std::vector<std::string> output_given;
    std::vector<format_output> outputs;
    std::string report_file;
    std::int64_t seed = DEFAULT_SEED;
    int threads = 1;
    bool two_stage = false;
    std::string delimiter_name = "auto";
    char delimiter = 0; // of the count tables and the covariates; 0: detected per file
    peak_options peaks; // --samples: the files are peak tables, counted first
};

extern const char *const MODEL_EXAMPLES;

void add_model_options(CLI::App &command, model_options &options);

// Parses the formula and --reference (a usage failure names what is wrong).
void finish_model_options(model_options &options);

command_files model_files(const model_options &options);

command_result run_model(const model_options &options, const command_context &context);

} // namespace mutfreq
