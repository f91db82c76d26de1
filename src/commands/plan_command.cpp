/*
 * Turns the `plan` command line into a simulation request, runs it and renders the report as text.
 * Parsing fills plan_arguments, finish_plan_options converts these into plan_options and returns a
 * message if they are refused, and run_plan does the work and returns an exit status. A design
 * typed as runs is complete before run_plan, whereas one from a table file is read only there, so
 * its checks come later. Errors and warnings go to stderr, while the rendered plan is handed back
 * to the caller through a string.
 */
#include "commands/plan_command.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <limits>

#include "commands/command_options.hpp"
#include "output/plan_writers.hpp"
#include "tables/table_reader.hpp"

namespace mutfreq {

const char *const PLAN_EXAMPLES = R"(Examples:
  mutfreq plan --run 0.5:48 --run 1:48 --progenitor-rate 0.6 0.6 --fraction 0.005
  mutfreq plan --run 0.5:48 --run 1:48 --progenitor-rate 0.6 0.6 --fraction 0.005 \
               --compare-to 0.02 --format json
  mutfreq plan --run 0.5:48 --run 1:48 --progenitor-rate 0.6 0.6 --fraction 0.02 \
               --target-width 0.03
  mutfreq plan --run 0.5:48 --run 1:48 --progenitor-rate 0.6 0.6 --fraction 0.005 \
               --compare-to 0.03 --power 0.8

)";

namespace {

const char *const PLAN_DESCRIPTION =
    R"(Before the DNA is spent: what a proposed design of runs (ge and wells) will deliver for a
subject whose progenitor rates (copies per doubled ge) and mutant fraction are assumed.
Exact figures of the single-hit model (expected seen wells, the chance of no mutant seen at
all, of an allele seen in every well of a run), then simulated experiments analysed by the
likelihood method and the classic bootstrap: the spread of the estimate and of the interval's
width, the coverage of both intervals, and with --compare-to the power of the likelihood-ratio
test against a second subject. --target-width or --power searches for the least design that meets
the target: every run's wells scaled by one common factor (the entered proportions and ge kept;
--same-wells: the same wells in every run), reported with the figure at the answer and one step
below, each with its Monte Carlo SE.
Exit status: 0 done, 1 the plan was refused or its target not reached, 2 usage error.
)";

void print_error(const std::string &message) {
    // The line is put together first so that it goes out in a single fputs call.
    const std::string text = "mutfreq: " + message + "\n";
    std::fputs(text.c_str(), stderr);
}

// "GE:WELLS" as a run; false where it is not one.
bool parse_run(const std::string &text, double &ge, std::int32_t &wells) {
    // The split is at the first colon, so a second one ends up in the wells part and makes that
    // number invalid: 1:4:8 is refused.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    const char *begin = text.data();
    const char *end = begin + text.size();
    // std::from_chars skips no blanks and ignores the locale, so the decimal mark is always a
    // point. It stops at the first character that does not fit, which is why both end positions
    // are compared: 0.5:48x stops before the x and is refused. A wells number too large for 32
    // bits sets the error code. `ge` may already be changed when the result is false.
    const auto [ge_end, ge_error] = std::from_chars(begin, begin + colon, ge);
    const auto [wells_end, wells_error] = std::from_chars(begin + colon + 1, end, wells);
    return ge_error == std::errc() && ge_end == begin + colon && wells_error == std::errc() &&
           wells_end == end;
}

} // namespace

// The defaults for threads and seed are stored before parsing, so an option that is not given
// leaves them in place. `a` is bound by reference and must outlive the parse.
CLI::App *add_plan_command(CLI::App &app, plan_arguments &a, int default_threads) {
    a.threads = default_threads;
    a.seed = DEFAULT_SEED;
    CLI::App *plan = app.add_subcommand("plan", "How many wells an experiment needs");
    plan->footer(PLAN_DESCRIPTION);
    CLI::Option *runs =
        plan->add_option("--run", a.runs, "A run of the design as GE:WELLS; repeat for each run")
            ->type_name("GE:WELLS");
    CLI::Option *design =
        plan->add_option("--design", a.design_file,
                         "The runs (ge, wells) of a subject in a table file as `analyse` reads "
                         "it; its counts are ignored (- is standard input)");
    // The two ways to give a design exclude each other here, but CLI11 is not told that one of
    // them is needed. finish_plan_options catches the case where both are missing.
    runs->excludes(design);
    plan->add_option("--subject", a.subject, "The subject of --design (default: the first)")
        ->needs(design);
    plan->add_option("--progenitor-rate", a.progenitor_rate,
                     "Rate of each progenitor allele (copies per doubled ge); one value for a "
                     "homozygous subject, two for a heterozygous one")
        ->required()
        ->expected(1, 2);
    plan->add_option("--fraction", a.fraction, "The mutants' share of the total rate, in [0, 1)")
        ->required();
    plan->add_option("--mutants", a.mutants,
                     "Mutant alleles sharing the mutant rate equally (default 1)");
    plan->add_option("--simulations", a.simulations,
                     "Simulated experiments (default " + std::to_string(plan::DEFAULT_SIMULATIONS) +
                         ")")
        ->check(CLI::Range(1, plan::MAX_SIMULATIONS));
    // The limits are given as 64-bit values to match the wider seed argument. They keep it within
    // 32 bits, so the narrowing cast in finish_plan_options loses nothing.
    plan->add_option("--seed", a.seed,
                     "Seed of the simulations, a 32-bit integer (default " +
                         std::to_string(DEFAULT_SEED) + ")")
        ->check(CLI::Range(static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min()),
                           static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max())));
    plan->add_option("--level", a.level, "Level of the intervals, in [0.5, 0.9999] (default 0.95)");
    plan->add_option("--replicates", a.replicates,
                     "Replicates of each classic bootstrap (default " +
                         std::to_string(plan::DEFAULT_CLASSIC_REPLICATES) + ")")
        ->check(CLI::Range(1, MAX_REPLICATES));
    plan->add_flag("--likelihood-only", a.likelihood_only,
                   "Skip the classic bootstrap (most of the time of a plan)");
    plan->add_option("--compare-to", a.compare_to,
                     "A second subject's fraction: report the power of the likelihood-ratio test");
    plan->add_option("--alpha", a.alpha, "Level of the comparison test (default 0.05)");
    CLI::Option *width = plan->add_option(
        "--target-width", a.target_width,
        "Find the least wells per run whose median likelihood-interval width is at most W");
    CLI::Option *power =
        plan->add_option("--power", a.power,
                         "Find the least wells per run whose power against --compare-to is at "
                         "least P");
    // A search has one target only. Because of this exclusion, the later assignment for --power in
    // finish_plan_options cannot replace a target set by --target-width.
    width->excludes(power);
    plan->add_flag("--same-wells", a.same_wells,
                   "The search gives every run the same wells instead of scaling the entered "
                   "wells by one common factor");
    add_format_option(
        *plan, a.format,
        {output_format::text, output_format::tsv, output_format::csv, output_format::json},
        "Output format (default text)");
    plan->add_option("-o,--output", a.output_file,
                     "Write to this file (replaced only when everything succeeded)");
    plan->add_option("--threads", a.threads,
                     "Simulations run at once (default: the number of processors, " +
                         std::to_string(default_threads) + ")")
        ->check(CLI::Range(1, MAX_THREADS));
    plan->add_flag("-q,--quiet", a.quiet, "No progress bar");
    return plan;
}

// Returns an empty string when the options are usable and a message otherwise. The runs are
// appended to the request's design, so `options` must come in with an empty design, and after a
// refusal it may be only partly filled.
std::string finish_plan_options(const plan_arguments &a, plan_options &options) {
    plan::plan_request &request = options.request;
    if (a.runs.empty() && a.design_file.empty()) {
        return "plan needs the design: --run GE:WELLS for each run, or --design FILE";
    }
    options.design_file = a.design_file;
    options.subject = a.subject;
    for (const std::string &run : a.runs) {
        double ge = 0;
        std::int32_t wells = 0;
        if (!parse_run(run, ge, wells)) {
            return "--run " + run + " is not GE:WELLS (e.g. 0.5:48)";
        }
        request.design.ge.push_back(ge);
        request.design.wells.push_back(wells);
    }
    request.truth.progenitor_rate = a.progenitor_rate;
    request.truth.fraction = a.fraction;
    request.truth.mutants = a.mutants;
    plan::simulation_settings &s = request.settings;
    s.simulations = a.simulations;
    s.seed = static_cast<std::int32_t>(a.seed);
    s.level = a.level;
    // Zero replicates is how the request says to skip the classic bootstrap. The option itself
    // accepts only 1 and above, so from the command line the zero comes from --likelihood-only
    // alone.
    s.classic_replicates = a.likelihood_only ? 0 : a.replicates;
    s.compare_to = a.compare_to;
    s.alpha = a.alpha;
    s.threads = a.threads;
    // same_wells is carried only inside a target, so --same-wells has no effect unless a search
    // was asked for.
    if (a.target_width) {
        request.target =
            plan::search_target{plan::target_kind::width, *a.target_width, a.same_wells};
    }
    if (a.power) {
        // Power is the chance to tell two fractions apart, so without the second fraction there is
        // nothing to search for.
        if (!a.compare_to) {
            return "--power needs --compare-to, the fraction to tell apart";
        }
        request.target = plan::search_target{plan::target_kind::power, *a.power, a.same_wells};
    }
    options.format = a.format;
    options.output_file = a.output_file;
    options.quiet = a.quiet;
    // Only a design typed as runs can be checked now. For --design the wells are still unread, and
    // a refusal shows up as the report's error in run_plan.
    if (!a.runs.empty()) {
        if (const std::string problem = plan::check_plan_input(request.design, request.truth);
            !problem.empty()) {
            return problem;
        }
    }
    return plan::check_settings(s);
}

// Expects options that finish_plan_options accepted. `text` is cleared first, so a failed run
// leaves it empty, and the caller has to deliver it to the output file.
int run_plan(const plan_options &given, const plan::plan_progress &on_progress, std::string &text) {
    text.clear();
    // Works on a copy because a design from a file is written into the request, while the caller's
    // options stay as they were.
    plan_options options = given;
    if (!options.design_file.empty()) {
        const table_input input = read_table_files({options.design_file}, read_options{});
        // Each problem is printed before the function gives up, so the user can correct the table
        // in one go.
        for (const input_problem &problem : input.problems) {
            const std::string line = format_problem(problem) + "\n";
            std::fputs(line.c_str(), stderr);
        }
        if (!input.problems.empty()) {
            return EXIT_BAD_DATA;
        }
        const data_set *chosen = nullptr;
        for (const data_set &subject : input.subjects) {
            // An empty subject name matches at once and so picks the first subject of the file.
            // With a name given, the first entry of that name is taken.
            if (options.subject.empty() || subject.subject == options.subject) {
                chosen = &subject;
                break;
            }
        }
        if (chosen == nullptr) {
            print_error(options.subject.empty()
                            ? "no subject in " + options.design_file
                            : "no subject " + options.subject + " in " + options.design_file);
            return EXIT_BAD_DATA;
        }
        // Copies the ge and wells out while `input` is still alive, since `chosen` points into it.
        // Only these two are taken from the subject; its counts play no part in a plan.
        options.request.design = {chosen->ge, chosen->wells};
    }
    const plan::plan_report report = plan::make_plan(options.request, on_progress);
    if (!report.error.empty()) {
        print_error(report.error);
        return EXIT_BAD_DATA;
    }
    // Applies only to a search with a target. The warning is printed but changes neither the
    // report nor the exit status.
    if (const std::string warning =
            options.request.target ? plan::resolution_warning(*options.request.target,
                                                              options.request.settings.simulations)
                                   : std::string();
        !warning.empty()) {
        print_error("warning: " + warning);
    }
    switch (options.format) {
    case output_format::tsv:
        text = format_plan_delimited(report, '\t');
        break;
    case output_format::csv:
        text = format_plan_delimited(report, ',');
        break;
    case output_format::json:
        text = format_plan_json(report);
        break;
    case output_format::text:
    case output_format::classic: // not offered by plan
        text = format_plan_text(report);
        break;
    }
    return EXIT_DONE;
}

} // namespace mutfreq
