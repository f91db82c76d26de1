/*
 * Turns the options of a planning run into a request, hands it to the plan library and formats the
 * report that comes back. add_plan_options binds the options to a plan_options, and
 * finish_plan_options checks the parsed values and fills its request or, with --cohort, its
 * cohort_request. Both must have run before plan_files and run_plan, which only read the result.
 * Runs typed on the command line are checked while finishing and fail as usage errors; a design in
 * a table file is unknown until run_plan reads it, so its faults surface there as bad input. Both
 * stages branch to a cohort function when --cohort is given.
 */
#include "commands/plan_command.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "commands/command_options.hpp"
#include "io/progress.hpp"
#include "output/cohort_plan_writers.hpp"
#include "output/plan_writers.hpp"
#include "tables/cell_values.hpp"
#include "tables/table_reader.hpp"

namespace mutfreq {
namespace {

// The formats plan writes, in the order --help names them.
constexpr std::initializer_list<output_format> PLAN_FORMATS = {
    output_format::text, output_format::tsv, output_format::csv, output_format::json};

// Text is reached by leaving the switch, so it also serves as the fallback. There is no default
// label, so a compiler that warns about unhandled enumerators will point here when a format is
// added.
std::string format_plan(const plan::plan_report &report, output_format format) {
    switch (format) {
    case output_format::tsv:
        return format_plan_delimited(report, output_format::tsv);
    case output_format::csv:
        return format_plan_delimited(report, output_format::csv);
    case output_format::json:
        return format_plan_json(report);
    case output_format::text:
    case output_format::classic: // not offered by plan
        break;
    }
    return format_plan_text(report);
}

} // namespace

const char *const PLAN_EXAMPLES = R"(Examples:
  mutfreq plan --run 0.5:48 --run 1:48 --progenitor-rate 0.6 0.6 --fraction 0.005
  mutfreq plan --run 0.5:48 --run 1:48 --progenitor-rate 0.6 0.6 --fraction 0.005 \
               --compare-to 0.02 --format json
  mutfreq plan --run 0.5:48 --run 1:48 --progenitor-rate 0.6 0.6 --fraction 0.02 \
               --target-width 0.03
  mutfreq plan --run 0.5:48 --run 1:48 --progenitor-rate 0.6 0.6 --fraction 0.005 \
               --compare-to 0.03 --power 0.8
  mutfreq plan --cohort 60 --run 0.5:48 --run 1:48 --progenitor-rate 0.6 0.6 \
               --covariate normal:50:15 --intercept -6.5 --slope 0.03 --sigma 0.5

)";

namespace {

// Shown as the footer of the subcommand's help by add_plan_options. It states exit statuses and
// option rules that the code below enforces, so a change to either belongs in both.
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
--cohort N plans a cohort instead: N subjects, each with the design of runs given, a covariate x
drawn from --covariate, and logit(mutant fraction) = --intercept + --slope x + --sigma z, z ~ N(0, 1)
shared by the --group-size subjects of a group; simulated cohorts are fitted by the cohort model
(`mutfreq model`, random intercept) and the power of its likelihood-ratio test of the slope at
--alpha is reported with its Monte Carlo SE, beside the coverage of the slope's interval.
Exit status: 0 done, 1 the plan was refused or its target not reached, 2 usage error.
)";

// %g keeps six significant digits and drops trailing zeros: 0.05 stays "0.05" and 1234567 becomes
// "1.23457e+06". The longest such text is far shorter than the 32 characters of the buffer.
std::string number_text(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

// A count carried in a plan_problem's double (exact: every count is far below 2^53).
std::string count_text(double x) {
    // Without the cast std::to_string would pick its double overload and print 48 as "48.000000".
    return std::to_string(static_cast<long long>(x));
}

// The progress bar of a plan, erased however the plan ends.
struct progress_scope {
    // The destructor covers the way out by an exception. On the normal way the callers end the bar
    // themselves before they build the output, so end_progress runs twice on the same bar and has
    // to accept one that has already ended.
    progress_bar bar;
    ~progress_scope() { end_progress(bar); }
};

// "GE:WELLS" as a run; false where it is not one.
bool parse_run(const std::string &text, double &ge, std::int32_t &wells) {
    // For "0.5:48" the colon is at index 3, so ge is read from the characters 0 to 2 and wells
    // from 4 to 5. On false, ge and wells may already have been changed.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    const char *begin = text.data();
    const char *end = begin + text.size();
    // Only the form is judged here: "-1:48" parses, and its range is left to the plan library's
    // check of the design.
    const auto [ge_end, ge_error] = std::from_chars(begin, begin + colon, ge);
    const auto [wells_end, wells_error] = std::from_chars(begin + colon + 1, end, wells);
    // Each number must end exactly where its field ends, since from_chars stops quietly at the
    // first character it cannot use. This refuses "0.5x:48", "0.5:48.5" (wells is an integer) and
    // "0.5:48:2".
    return ge_error == std::errc() && ge_end == begin + colon && wells_error == std::errc() &&
           wells_end == end;
}

// "normal:MEAN:SD" or "uniform:LOW:HIGH" as a covariate; false where it is neither.
bool parse_covariate(const std::string &text, plan::numeric_covariate &covariate) {
    // The second search is skipped when there is no first colon, because npos + 1 wraps to 0 and
    // would search from the start again. For "normal:50:15" the colons are at 6 and 9, so the
    // numbers are the characters 7 to 8 and 10 to 11.
    const std::size_t first = text.find(':');
    const std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) {
        return false;
    }
    // The match is exact, so "Normal" is refused. The distribution is stored before the numbers
    // are read, so a false return can leave the covariate half changed; the caller throws in that
    // case.
    const std::string kind = text.substr(0, first);
    if (kind == "normal") {
        covariate.distribution = plan::covariate_distribution::normal;
    } else if (kind == "uniform") {
        covariate.distribution = plan::covariate_distribution::uniform;
    } else {
        return false;
    }
    const char *begin = text.data();
    const char *end = begin + text.size();
    const auto [a_end, a_error] =
        std::from_chars(begin + first + 1, begin + second, covariate.first);
    const auto [b_end, b_error] = std::from_chars(begin + second + 1, end, covariate.second);
    // from_chars also reads "inf" and "nan", hence the tests for finite values. A negative SD or a
    // HIGH below LOW passes here and is reported through cohort_fault::bad_covariate instead.
    return a_error == std::errc() && a_end == begin + second && b_error == std::errc() &&
           b_end == end && std::isfinite(covariate.first) && std::isfinite(covariate.second);
}

// The name the cohort plan gives its covariate.
constexpr const char *COHORT_COVARIATE = "x";

// Any finite number; at least 0.
constexpr real_range ANY_REAL_RANGE{-std::numeric_limits<double>::infinity(), true,
                                    std::numeric_limits<double>::infinity(), true};
// The flag after each bound leaves that bound out when true: 0 itself is allowed, infinity is not.
constexpr real_range NON_NEGATIVE_RANGE{0, false, std::numeric_limits<double>::infinity(), true};

// Words a cohort problem in terms of the options the user typed. Faults of the design carry a
// plan_problem of their own and go through plan_problem_text, so a bad run reads the same in both
// kinds of plan.
std::string cohort_problem_text(const plan::cohort_problem &problem) {
    using plan::cohort_fault;
    switch (problem.fault) {
    case cohort_fault::no_subjects:
        return "--cohort must be at least 1";
    case cohort_fault::no_group_size:
        return "--group-size must be at least 1";
    case cohort_fault::no_design:
    case cohort_fault::design:
        return plan_problem_text(problem.found);
    case cohort_fault::bad_covariate:
        return "--covariate: the normal's SD must be at least 0 and the uniform's HIGH at least "
               "its LOW";
    case cohort_fault::bad_factor:
        return "the factor needs two levels or more, each with an effect";
    case cohort_fault::bad_coefficient:
        return "--intercept, --slope and --sigma must be finite numbers, --sigma at least 0";
    }
    // Reached only by a value that is none of the enumerators above.
    return "";
}

// The cohort plan's request from the values parsed, the runs already read into a.request.
void finish_cohort_options(plan_options &a) {
    // The parser cannot mark these two as required, because they are wanted only with --cohort.
    // The test is for presence, not value, so an explicit --slope 0 is accepted.
    if (!a.intercept || !a.slope) {
        throw failure(failure_kind::usage,
                      "--cohort needs --intercept and --slope: the logit of the mutant fraction "
                      "at covariate 0 and its change per unit of the covariate");
    }
    plan::cohort_power_request &request = a.cohort_request;
    plan::cohort_truth &truth = request.truth;
    // Set apart from the parsing: parse_covariate fills only the distribution and its two numbers
    // and leaves the name alone.
    truth.covariate.name = COHORT_COVARIATE;
    if (!parse_covariate(a.covariate, truth.covariate)) {
        throw failure(failure_kind::usage, "--covariate " + quote_for_message(a.covariate) +
                                               " is not normal:MEAN:SD or uniform:LOW:HIGH "
                                               "(e.g. normal:50:15)");
    }
    // These give each subject's fraction through the logit. With --intercept -6.5 and --slope
    // 0.03, a covariate of 50 gives -6.5 + 1.5 = -5, a fraction of about 0.0067 before the random
    // intercept is added.
    truth.intercept = *a.intercept;
    truth.slope = *a.slope;
    truth.sigma = a.sigma;
    truth.progenitor_rate = a.progenitor_rate;
    truth.mutants = a.mutants;
    // The range checks on --cohort and --group-size refuse values below 1, so a typed negative
    // number cannot turn into a huge unsigned one here.
    request.layout.subjects = static_cast<std::size_t>(*a.cohort);
    request.layout.subjects_per_group = static_cast<std::size_t>(a.group_size);
    // One design stands for all subjects. With --design it is still empty at this point, and
    // run_cohort_plan replaces it with the design read from the file.
    request.layout.designs = {a.request.design};
    plan::cohort_power_settings &s = request.settings;
    // The option is kept as an optional because its default depends on the kind of plan: here
    // cohorts are counted, in finish_plan_options single experiments.
    s.simulations = a.simulations.value_or(plan::DEFAULT_COHORT_SIMULATIONS);
    s.seed = static_cast<std::int32_t>(a.seed);
    s.level = a.level;
    s.alpha = a.alpha;
    s.threads = a.threads;
    // Without --run the design is still to be read from a file, and checking the empty one now
    // would refuse a valid command. The settings below do not depend on the design and are checked
    // either way.
    if (!a.runs.empty()) {
        if (const std::optional<plan::cohort_problem> bad =
                plan::check_cohort(truth, request.layout)) {
            throw failure(failure_kind::usage, cohort_problem_text(*bad));
        }
    }
    if (const std::optional<plan::plan_problem> found = plan::check_cohort_settings(s)) {
        throw failure(failure_kind::usage, plan_problem_text(*found));
    }
}

} // namespace

// Chooses the sentence by the value at fault first and by the kind of fault second; a final return
// within a case covers its remaining faults. It is shared by the checks while finishing, the
// checks while running and the cohort wording, so it says nothing about where the design came
// from.
std::string plan_problem_text(const plan::plan_problem &problem) {
    using plan::plan_fault;
    using plan::plan_value;
    const std::string run = "run " + std::to_string(problem.run) + ": ";
    switch (problem.value_of) {
    case plan_value::runs:
        if (problem.fault == plan_fault::missing) {
            return "the design has no run";
        }
        if (problem.fault == plan_fault::unpaired) {
            return "every run needs a ge and a number of wells";
        }
        return "the design has " + count_text(problem.value) + " runs; at most " +
               count_text(problem.highest) + " are allowed";
    case plan_value::ge:
        return run + "ge " + number_text(problem.value) + " is not a positive number";
    case plan_value::wells:
        return run + "wells " + count_text(problem.value) + " is not in " +
               count_text(problem.lowest) + ".." + count_text(problem.highest);
    case plan_value::progenitor_rate:
        if (problem.fault == plan_fault::wrong_count) {
            return "--progenitor-rate takes one value (a homozygous subject) or two";
        }
        return "--progenitor-rate " + number_text(problem.value) + " is not a positive number";
    // The brackets in these messages tell which ends are allowed: a fraction may equal the lowest
    // value but not the highest, as for --compare-to, while --level may equal both.
    case plan_value::fraction:
        return "--fraction " + number_text(problem.value) + " is not in [" +
               number_text(problem.lowest) + ", " + number_text(problem.highest) + ")";
    case plan_value::mutants:
        return "--mutants " + count_text(problem.value) + " is not in " +
               count_text(problem.lowest) + ".." + count_text(problem.highest);
    case plan_value::simulations:
        return "--simulations must lie in " + count_text(problem.lowest) + ".." +
               count_text(problem.highest);
    case plan_value::level:
        return "--level must lie in [" + number_text(problem.lowest) + ", " +
               number_text(problem.highest) + "]";
    case plan_value::alpha:
        return "--alpha must lie strictly between " + number_text(problem.lowest) + " and " +
               number_text(problem.highest);
    case plan_value::compare_to:
        if (problem.fault == plan_fault::missing) {
            return "--power needs --compare-to, the fraction to tell apart";
        }
        if (problem.fault == plan_fault::same_as_fraction) {
            return "--power needs --compare-to different from --fraction: at equal fractions the "
                   "test rejects at the rate alpha whatever the wells";
        }
        return "--compare-to must lie in [" + number_text(problem.lowest) + ", " +
               number_text(problem.highest) + ")";
    case plan_value::classic_replicates:
        return "the classic bootstrap needs at least " + count_text(problem.lowest) + " replicate";
    case plan_value::target_width:
        return "--target-width must be a positive number";
    case plan_value::power:
        return "--power must lie strictly between " + number_text(problem.lowest) + " and " +
               number_text(problem.highest);
    }
    return "";
}

// CLI11 keeps references to the fields of `a` and writes to them while parsing, so `a` must stay
// in place until parsing is done. Rules on one value or a pair of options are declared here; those
// that depend on the kind of plan are left to finish_plan_options.
void add_plan_options(CLI::App &command, plan_options &a) {
    CLI::App *plan = &command;
    plan->footer(PLAN_DESCRIPTION);
    CLI::Option *runs =
        plan->add_option("--run", a.runs, "A run of the design as GE:WELLS; repeat for each run")
            ->type_name("GE:WELLS");
    CLI::Option *design =
        plan->add_option("--design", a.design_file,
                         "The runs (ge, wells) of a subject in a table file as `analyse` reads "
                         "it; its counts are ignored (- is standard input)");
    // CLI11 applies an exclusion in both directions, so stating it once is enough. That at least
    // one of the two is given is checked in finish_plan_options.
    runs->excludes(design);
    plan->add_option("--subject", a.subject, "The subject of --design (default: the first)")
        ->needs(design);
    // Required in both kinds of plan, unlike --fraction, because the cohort's truth takes the same
    // rates.
    plan->add_option("--progenitor-rate", a.progenitor_rate,
                     "Rate of each progenitor allele (copies per doubled ge); one value for a "
                     "homozygous subject, two for a heterozygous one")
        ->check(real_check(POSITIVE_RANGE))
        ->required()
        ->expected(1, 2);
    // Not marked as required, since a cohort derives each fraction from its covariate;
    // finish_plan_options asks for it when --cohort is absent.
    CLI::Option *fraction =
        plan->add_option("--fraction", a.fraction, "The mutants' share of the total rate")
            ->check(real_check(FRACTION_RANGE));
    plan->add_option("--mutants", a.mutants,
                     "Mutant alleles sharing the mutant rate equally (default 1)");
    plan->add_option("--simulations", a.simulations,
                     "Simulated experiments (default " + std::to_string(plan::DEFAULT_SIMULATIONS) +
                         "; with --cohort, simulated cohorts, default " +
                         std::to_string(plan::DEFAULT_COHORT_SIMULATIONS) + ")")
        ->check(CLI::Range(1, plan::MAX_SIMULATIONS));
    // The range makes the later cast to a 32-bit integer exact: a seed too large is refused
    // instead of being wrapped into another one.
    plan->add_option("--seed", a.seed,
                     "Seed of the simulations, a 32-bit integer (default " +
                         std::to_string(DEFAULT_SEED) + ")")
        ->check(CLI::Range(static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min()),
                           static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max())));
    plan->add_option("--level", a.level, "Level of the intervals (default 0.95)")
        ->check(real_check(LEVEL_RANGE));
    CLI::Option *replicates =
        plan->add_option("--replicates", a.replicates,
                         "Replicates of each classic bootstrap (default " +
                             std::to_string(plan::DEFAULT_CLASSIC_REPLICATES) + ")")
            ->check(CLI::Range(1, MAX_REPLICATES));
    CLI::Option *likelihood_only =
        plan->add_flag("--likelihood-only", a.likelihood_only,
                       "Skip the classic bootstrap (most of the time of a plan)");
    CLI::Option *compare_to =
        plan->add_option(
                "--compare-to", a.compare_to,
                "A second subject's fraction: report the power of the likelihood-ratio test")
            ->check(real_check(FRACTION_RANGE));
    plan->add_option("--alpha", a.alpha, "Level of the comparison test (default 0.05)")
        ->check(real_check(OPEN_UNIT_RANGE));
    CLI::Option *width = plan->add_option(
        "--target-width", a.target_width,
        "Find the least wells per run whose median likelihood-interval width is at most W");
    width->check(real_check(WIDTH_RANGE));
    CLI::Option *power =
        plan->add_option("--power", a.power,
                         "Find the least wells per run whose power against --compare-to is at "
                         "least P")
            ->check(real_check(OPEN_UNIT_RANGE));
    // Both would fill the single target of the request, so only one search can be asked for.
    width->excludes(power);
    // Stored in the search target, so it matters only beside --target-width or --power. For runs
    // of 48 and 24 wells the common factor keeps the ratio 2:1, as in 96 and 48; this flag gives
    // both runs the same number.
    CLI::Option *same_wells =
        plan->add_flag("--same-wells", a.same_wells,
                       "The search gives every run the same wells instead of scaling the entered "
                       "wells by one common factor");
    CLI::Option *cohort =
        plan->add_option("--cohort", a.cohort,
                         "Plan a cohort of N subjects, each with the design given: the power of "
                         "the cohort model's test of the slope of --covariate")
            ->type_name("N")
            ->check(
                CLI::Range(std::int64_t{1}, static_cast<std::int64_t>(plan::MAX_COHORT_SUBJECTS)));
    // finish_cohort_options reads none of these, so they are refused with --cohort instead of
    // being dropped in silence. A new option that serves only the single plan belongs in this list
    // too.
    for (CLI::Option *single :
         {fraction, replicates, likelihood_only, compare_to, width, power, same_wells}) {
        cohort->excludes(single);
    }
    plan->add_option("--covariate", a.covariate,
                     "The covariate's distribution over the cohort's groups: normal:MEAN:SD or "
                     "uniform:LOW:HIGH (default normal:0:1)")
        ->type_name("DIST")
        ->needs(cohort);
    // needs() works one way: it refuses --intercept without --cohort, but not --cohort without
    // --intercept. The second case is caught in finish_cohort_options.
    plan->add_option("--intercept", a.intercept,
                     "The logit of the mutant fraction at covariate 0 (with --cohort)")
        ->check(real_check(ANY_REAL_RANGE))
        ->needs(cohort);
    plan->add_option("--slope", a.slope,
                     "The change of the logit of the fraction per unit of the covariate "
                     "(with --cohort)")
        ->check(real_check(ANY_REAL_RANGE))
        ->needs(cohort);
    plan->add_option("--sigma", a.sigma,
                     "The standard deviation of the random intercept on the logit scale "
                     "(with --cohort; default 0)")
        ->check(real_check(NON_NEGATIVE_RANGE))
        ->needs(cohort);
    plan->add_option("--group-size", a.group_size,
                     "Subjects per group (an individual's samples) sharing the covariate and the "
                     "random intercept (with --cohort; default 1)")
        ->check(CLI::Range(std::int64_t{1}, static_cast<std::int64_t>(plan::MAX_COHORT_SUBJECTS)))
        ->needs(cohort);
    add_format_option(*plan, a.format, PLAN_FORMATS,
                      "Format of -o FILE or of standard output (default text)", &a.format_given);
    add_outputs_option(*plan, a.output_given,
                       "Write --format to FILE, or FORMAT to FILE (- standard output; repeat for "
                       "several formats from one run); replaced only when everything succeeded");
    // The help text quotes the present value of a.threads, so the field must hold its default
    // before this function is called.
    plan->add_option("--threads", a.threads,
                     "Simulations run at once (default: the number of processors, " +
                         std::to_string(a.threads) + ")")
        ->check(CLI::Range(1, MAX_THREADS));
    plan->add_flag("-q,--quiet", a.quiet, "No progress bar");
}

// Call it once for each parsed plan_options: the runs are appended to the request's design, so a
// second call would enter them twice. The first fault found is thrown and ends the work.
void finish_plan_options(plan_options &a) {
    if (!a.fraction && !a.cohort) {
        throw failure(failure_kind::usage, "--fraction is required");
    }
    a.outputs =
        split_outputs(a.output_given, a.format, a.format_given, PLAN_FORMATS, a.output_file);
    plan::plan_request &request = a.request;
    if (a.runs.empty() && a.design_file.empty()) {
        throw failure(failure_kind::usage,
                      "plan needs the design: --run GE:WELLS for each run, or --design FILE");
    }
    // ge and wells grow together, so the same index in both describes one run: --run 0.5:48 --run
    // 1:48 gives ge {0.5, 1} and wells {48, 48}.
    for (const std::string &run : a.runs) {
        double ge = 0;
        std::int32_t wells = 0;
        if (!parse_run(run, ge, wells)) {
            throw failure(failure_kind::usage,
                          "--run " + quote_for_message(run) + " is not GE:WELLS (e.g. 0.5:48)");
        }
        request.design.ge.push_back(ge);
        request.design.wells.push_back(wells);
    }
    // Has to come after the runs are read, which the cohort takes from a.request, and before
    // a.fraction is dereferenced, which may be empty with --cohort. The truth and settings of
    // a.request stay unfilled on this path.
    if (a.cohort) {
        finish_cohort_options(a);
        return;
    }
    request.truth.progenitor_rate = a.progenitor_rate;
    request.truth.fraction = *a.fraction;
    request.truth.mutants = a.mutants;
    plan::simulation_settings &s = request.settings;
    s.simulations = a.simulations.value_or(plan::DEFAULT_SIMULATIONS);
    s.seed = static_cast<std::int32_t>(a.seed);
    s.level = a.level;
    // Zero replicates is how --likelihood-only reaches the simulation; a value given with
    // --replicates is then ignored.
    s.classic_replicates = a.likelihood_only ? 0 : a.replicates;
    s.compare_to = a.compare_to;
    s.alpha = a.alpha;
    s.threads = a.threads;
    if (a.target_width) {
        request.target =
            plan::search_target{plan::target_kind::width, *a.target_width, a.same_wells};
    }
    // Power is measured against a second fraction, so there is nothing to search for without
    // --compare-to. The sentence is taken from plan_problem_text to keep its wording in one place.
    if (a.power) {
        if (!a.compare_to) {
            throw failure(failure_kind::usage, plan_problem_text({plan::plan_value::compare_to,
                                                                  plan::plan_fault::missing}));
        }
        request.target = plan::search_target{plan::target_kind::power, *a.power, a.same_wells};
    }
    std::optional<plan::plan_problem> found;
    // As for a cohort, the design can be checked here only if it was typed. The settings are
    // looked at only if the design passed, so a single problem is reported; the target waits for
    // check_request in run_plan.
    if (!a.runs.empty()) {
        found = plan::check_plan_input(request.design, request.truth);
    }
    if (!found) {
        found = plan::check_settings(s);
    }
    if (found) {
        throw failure(failure_kind::usage, plan_problem_text(*found));
    }
}

// Names the files without opening them. The outputs come from the same outputs_or call that the
// run uses, so the paths listed here are the ones written to.
command_files plan_files(const plan_options &options) {
    command_files files;
    add_output_files(files, outputs_or(options.outputs, options.format, options.output_file));
    if (!options.design_file.empty()) {
        files.inputs.push_back(options.design_file);
    }
    return files;
}

namespace {

// Follows format_plan, with text as the fallback, but the delimited writer takes the separator
// itself and not the format.
std::string format_cohort_plan(const plan::cohort_plan_report &report, output_format format) {
    switch (format) {
    case output_format::tsv:
        return format_cohort_plan_delimited(report, '\t');
    case output_format::csv:
        return format_cohort_plan_delimited(report, ',');
    case output_format::json:
        return format_cohort_plan_json(report);
    case output_format::text:
    case output_format::classic: // not offered by plan
        break;
    }
    return format_cohort_plan_text(report);
}

// The cohort plan of the design (given on the command line or read from --design).
command_result run_cohort_plan(const plan_options &options, const plan::plan_design &design) {
    // Works on a copy of the request, as the options are const, and puts in the design passed by
    // run_plan, whether typed or read. Typed runs have already passed the check below in
    // finish_cohort_options, so a failure here normally concerns a file and is bad input, not
    // usage.
    plan::cohort_plan_report report;
    report.request = options.cohort_request;
    report.request.layout.designs = {design};
    // The design of a file is checked only now.
    if (const std::optional<plan::cohort_problem> bad =
            plan::check_cohort(report.request.truth, report.request.layout)) {
        throw failure(failure_kind::bad_input, cohort_problem_text(*bad));
    }
    // The total is known from the start, one step for each simulated cohort, so only the finished
    // count changes later.
    progress_scope progress{
        start_progress(static_cast<std::size_t>(report.request.settings.simulations),
                       !options.quiet, "simulating", "cohorts")};
    report.simulated =
        plan::simulate_cohort_power(report.request, [&progress](std::size_t finished) {
            show_progress(progress.bar, finished);
        });
    // Clears the bar before the reports are formatted; the scope's destructor would do so only on
    // return.
    end_progress(progress.bar);
    command_result result;
    for (const format_output &output :
         outputs_or(options.outputs, options.format, options.output_file)) {
        // Every requested format is rendered from the one report, so the outputs of a run agree
        // with each other.
        result.outputs.push_back(
            command_output{output.path, format_cohort_plan(report, output.format)});
    }
    return result;
}

} // namespace

// Completes the request with the design of a file if there is one, checks it, plans and renders
// the report. Faults in the input are thrown before any simulation starts, and nothing is written
// here: the texts are returned with their paths.
command_result run_plan(const plan_options &options, const command_context &context) {
    plan::plan_request request = options.request;
    if (!options.design_file.empty()) {
        const table_input input = read_table_files({options.design_file}, read_options{});
        // All problems of the table are gathered into one failure, so the user can mend the file
        // in one go.
        if (!input.problems.empty()) {
            std::vector<problem> problems;
            for (const input_problem &found : input.problems) {
                problems.push_back(problem{"", format_problem(found)});
            }
            throw failure(failure_kind::bad_input, std::move(problems));
        }
        const data_set *chosen = nullptr;
        // The first match wins. An empty --subject matches at once and so picks the first subject
        // of the table; a null pointer afterwards means an empty table or an unknown name.
        for (const data_set &subject : input.subjects) {
            if (options.subject.empty() || subject.subject == options.subject) {
                chosen = &subject;
                break;
            }
        }
        if (chosen == nullptr) {
            throw failure(failure_kind::bad_input,
                          options.subject.empty()
                              ? "no subject in " + options.design_file
                              : "no subject " + options.subject + " in " + options.design_file);
        }
        // Copies the two columns, which is needed because `chosen` points into `input`, and that
        // ends with this block.
        request.design = {chosen->ge, chosen->wells};
    }
    // Must branch off before check_request: with --cohort this request holds only a design, and
    // its truth and settings were never filled.
    if (options.cohort) {
        return run_cohort_plan(options, request.design);
    }
    // The design of a file, and the target, are checked only now.
    if (const std::optional<plan::plan_problem> found = plan::check_request(request)) {
        throw failure(failure_kind::bad_input, plan_problem_text(*found));
    }
    // Starts with no label and a total of 0, since the stages of the plan are not known yet. The
    // callback sets both before each redraw, which lets one bar serve stages of different length.
    progress_scope progress{start_progress(0, !options.quiet, "", "experiments")};
    outcome<plan::plan_report> planned = plan::make_plan(
        request, [&progress](const std::string &what, std::size_t finished, std::size_t total) {
            progress.bar.label = what;
            progress.bar.total = total;
            show_progress(progress.bar, finished);
        });
    end_progress(progress.bar);
    // The refusal is moved out of `planned`, which is not used again because the throw leaves the
    // function.
    if (!planned) {
        throw failure(failure_kind::computation,
                      std::vector<problem>{std::move(planned).refused()});
    }
    // A reference into `planned`, which must therefore live until the last output has been
    // formatted.
    const plan::plan_report &report = *planned;
    // A share of N simulations moves in steps of 1/N. With 200 of them the step is 0.005, and a
    // --power of 0.999 is met only if all 200 reject, as 199 give 0.995; such a target is worth a
    // warning.
    if (request.target) {
        if (const std::optional<plan::resolution_limit> limit =
                plan::resolution_warning(*request.target, request.settings.simulations)) {
            char text[320];
            // snprintf cuts the text at the size of the buffer, so a longer wording needs a larger
            // one to be shown whole.
            std::snprintf(text, sizeof text,
                          "warning: --power %.6g is finer than %d simulations resolve (the "
                          "estimated power moves in steps of %.3g); the wells found rest on %s; "
                          "use more --simulations",
                          limit->power, limit->simulations, limit->step,
                          limit->every_simulation_rejecting ? "every simulation rejecting"
                                                            : "a single rejection");
            // A note and not a failure: the plan is still returned, with the doubt about its wells
            // stated beside it.
            context.note(program_note(text));
        }
    }
    command_result result;
    for (const format_output &output :
         outputs_or(options.outputs, options.format, options.output_file)) {
        result.outputs.push_back(command_output{output.path, format_plan(report, output.format)});
    }
    return result;
}

} // namespace mutfreq
