/*
 * Declares the options of the cohort-model command, turns the parsed strings into a checked
 * request, and runs it from count tables to finished output text. The steps depend on their order:
 * add_model_options binds the command line to a model_options, finish_model_options derives the
 * formula, references, figure and output list from it, and model_files and run_model then rely on
 * those derived members. run_model joins subjects to covariate rows, makes a profile per subject,
 * builds the design over the subjects that got one, refuses what cannot be fitted, then fits,
 * calibrates and formats. From there on, position k means the same fitted subject in the profiles,
 * the design's rows and the index vectors. Outputs are returned as text and not written here, so a
 * failure thrown on the way hands back none of them.
 */
#include "commands/model_command.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "commands/analyse_command.hpp"
#include "commands/spectrum_options.hpp"
#include "model/covariates.hpp"
#include "model/design.hpp"
#include "output/model_report.hpp"
#include "output/model_writers.hpp"
#include "output/report_adapter.hpp"
#include "output/writers.hpp"
#include "plan/cohort_calibration.hpp"
#include "tables/cell_values.hpp"

namespace mutfreq {

namespace {

// One list serves both the --format option and split_outputs, so the two accept the same formats.
// At namespace scope the array behind the initializer_list lives as long as the list itself, which
// is what makes it usable from any call.
constexpr std::initializer_list<output_format> MODEL_FORMATS = {
    output_format::text, output_format::tsv, output_format::csv, output_format::json};

// The fit needs two subjects more than it has coefficients: one more for sigma, and one more so
// that the likelihood-ratio test of the last term has a subject left to tell it from sigma.
constexpr std::size_t SUBJECTS_BEYOND_COEFFICIENTS = 2;

// Below this many subjects fitted, the mutant fraction's likelihood-ratio tests are calibrated by
// a parametric bootstrap unless --simulations says otherwise: in bench/model_study.cpp the
// chi-square test of a factor with 20 subjects and a random intercept rejects 10 % of true
// nulls at 0.05, the calibrated one 5 %; from 50 subjects on every test is within 3-7 % (30 is
// the line drawn between them, so that a cohort of 48 keeps its quick chi-square tests).
constexpr std::size_t CALIBRATE_BELOW_SUBJECTS = 30;

// Replaces each test's chi-square p-value by its parametric-bootstrap one (plan/cohort_calibration
// .hpp: the null fit's cohorts redrawn and refitted), with its Monte Carlo error, where asked or
// where the default asks for it. Only the mutant fraction's model and its terms are calibrated;
// a test whose null fit fails keeps its chi-square p-value and says so.
void calibrate_tests(inference::cohort_fit &fit,
                     const std::vector<inference::subject_profile> &profiles,
                     const inference::cohort_design &design, const std::vector<data_set> &subjects,
                     const std::vector<std::size_t> &used, const model_options &options,
                     const inference::cohort_options &fitting) {
    const bool fraction = options.figure.figure == inference::cohort_figure::fraction;
    // An explicit --simulations decides, 0 included, hence the test >= 0: a negative value cannot
    // pass the option's range check and so stands for "not given". Without it, 24 profiles of the
    // mutant fraction get the default draws, while 30 profiles, or any other figure, get 0. The
    // count is of profiles, so subjects left out do not count.
    const int draws = options.simulations >= 0 ? options.simulations
                      : fraction && profiles.size() < CALIBRATE_BELOW_SUBJECTS
                          ? plan::DEFAULT_CALIBRATION_DRAWS
                          : 0;
    if (draws == 0 || !fraction) {
        // Warns only when draws were asked for by number. A default or an explicit 0 leaves the
        // chi-square p-values without a word, as nobody expected anything else.
        if (options.simulations > 0 && !fraction) {
            fit.warnings.push_back("the tests are not calibrated: --simulations calibrates the "
                                   "mutant fraction's model only; the p-values are chi-square");
        }
        return;
    }
    // used holds, for each profile in order, its subject's index in the input. Copying through it
    // makes fitted[k] the data set behind profiles[k], which the calibration receives side by
    // side. Passing subjects itself would shift the pairs as soon as one subject is left out.
    std::vector<data_set> fitted;
    fitted.reserve(used.size());
    for (std::size_t index : used) {
        fitted.push_back(subjects[index]);
    }
    plan::cohort_calibration_settings settings;
    settings.draws = draws;
    settings.seed = fitting.seed;
    settings.threads = options.threads;
    settings.fit = fitting;
    // The thread count goes to the calibration as a whole and each fit inside it gets one thread.
    // Were both set to 8, nested pools could ask for 64. This must follow the copy of fitting,
    // which brings its own thread count along.
    settings.fit.threads = 1;
    for (inference::cohort_test &test : fit.tests) {
        // sigma = 0 keeps its boundary mixture: in the study its chi-bar-square test is
        // conservative (1-3 % at 0.05) and the calibrated one is not (8 % with 20 subjects).
        if (test.term == "sigma") {
            continue;
        }
        // Called once per term, with the fit as it stands: tests earlier in the loop already carry
        // their bootstrap p-values by then. The loop changes only a test's p-value, method and
        // error, and leaves the estimates alone.
        const std::optional<plan::calibrated_test> calibrated =
            plan::calibrate_cohort_test(fitted, profiles, design, fit, test.term, settings);
        // No result, or a result without a single usable draw, gives no p-value to put in place.
        // The test is left untouched, so p_method still names the method its p-value came from and
        // can be quoted in the warning.
        if (!calibrated || calibrated->draws == 0) {
            fit.warnings.push_back("the test of " + test.term +
                                   " could not be calibrated (its null fit failed); its p-value "
                                   "is " +
                                   test.p_method);
            continue;
        }
        test.p = calibrated->p;
        test.p_method = "bootstrap";
        test.p_mc_error = calibrated->p_mc_error;
        // draws counts the refits that succeeded, so the total tried is failed + draws: 3 failed
        // and 996 used reads "3 of 999". The p-value stands, but on fewer draws than were asked
        // for.
        if (calibrated->failed > 0) {
            fit.warnings.push_back("the calibration of the test of " + test.term + " left out " +
                                   std::to_string(calibrated->failed) + " of " +
                                   std::to_string(calibrated->failed + calibrated->draws) +
                                   " draws whose fit failed");
        }
    }
}

const char *const MODEL_DESCRIPTION =
    R"(Fits the cohort model of a figure to every subject of the count tables (as analyse reads
them; - is standard input; with --samples SHEET the files are peak tables, counted first):
    link(figure of subject i) = x_i'beta + sigma z_g(i),  z_g ~ N(0, 1),
the link the logit for the fractions and the identity for the mean change, x_i the subject's row
of the formula's design and g(i) its group (--group-by COLUMN; by default its own). The estimates
maximise the likelihood of every subject's profile likelihood of its figure integrated over the
random intercept by adaptive Gauss-Hermite quadrature (Pinheiro & Bates 1995), so a subject with
many wells weighs more than one with few, and a subject with no mutant seen carries its evidence.
Intervals are profile-likelihood intervals at --level; each term is tested by a likelihood-ratio
test, sigma = 0 against the boundary mixture of chi-square(0) and chi-square(1) (Self & Liang
1987).
The covariates (CSV, TSV or semicolon with decimal commas) have a column 'subject' naming every
subject of the counts once. The formula is R's: numeric columns as numbers, text columns (and
factor(NAME)) as factors coded by treatment contrasts against their first level in byte order
(--reference COLUMN=LEVEL to choose), ':' and '*' for interactions, 0 or -1 for no intercept.
Exit status: 0 done, 1 input refused (nothing written), 2 usage error.
)";

// Gives the figure as a noun phrase that fits the messages' "its ... is not estimable" and "no
// subject's ... is estimable". The switch has no default label, so a compiler that checks
// enumerations can point out a figure added later; fraction breaks out to the final return, which
// also gives every path a value.
const char *figure_words(const model_options &options) {
    switch (options.figure.figure) {
    case inference::cohort_figure::expansion:
        return "expansion fraction";
    case inference::cohort_figure::contraction:
        return "contraction fraction";
    case inference::cohort_figure::mean_change:
        return options.figure.larger_lineage
                   ? "mean change in repeats of the larger progenitor's lineage"
                   : "mean change in repeats of the smaller progenitor's lineage";
    case inference::cohort_figure::fraction:
        break;
    }
    return "mutant fraction";
}

// Turns problems tied to a file and line into one failure. Each is formatted in full into the
// message and its place is left empty, so the location is not carried twice. The order of the
// problems is kept.
failure input_failure(const std::vector<input_problem> &found) {
    std::vector<problem> problems;
    for (const input_problem &one : found) {
        problems.push_back(problem{"", format_problem(one)});
    }
    return failure(failure_kind::bad_input, std::move(problems));
}

} // namespace

// The header's extern declaration gives this constant external linkage; a const at namespace scope
// is otherwise private to its source file, and the command's registration elsewhere could not link
// to it.
const char *const MODEL_EXAMPLES = R"(Examples:
  mutfreq model counts.csv --covariates cohort.csv --formula "~ age + cag"
  mutfreq model counts.csv --covariates cohort.csv --formula "~ age * tissue" \
      --reference tissue=blood --group-by individual
  mutfreq model counts.csv --covariates cohort.csv --formula "~ age" --format json -o fit.json
  mutfreq model counts.csv --covariates cohort.csv --formula "~ age" --two-stage
  mutfreq model counts.csv --covariates cohort.csv --formula "~ age" --report model.html
  mutfreq model counts.csv --covariates cohort.csv --formula "~ cag" --figure expansion \
      --repeat-unit 3 --stutter-window -1:-1

)";

// CLI11 keeps references to the members bound here, so options must outlive the parsing of
// command. The checks cover single values only; whatever depends on two options, or needs a string
// taken apart, waits for finish_model_options.
void add_model_options(CLI::App &command, model_options &options) {
    CLI::App *model = &command;
    model->footer(MODEL_DESCRIPTION);
    model->add_option("COUNTS", options.files, "Count tables; - is standard input")->required();
    model
        ->add_option("--covariates", options.covariates,
                     "The covariates: a table with a column 'subject' and a row per subject")
        ->required()
        ->option_text("FILE");
    model
        ->add_option("--formula", options.formula_text,
                     "The model's right-hand side as R writes it, e.g. \"~ age + cag + tissue\"")
        ->required()
        ->option_text("F");
    // The names in this check and the comparisons in finish_model_options must change together: a
    // name accepted here and unknown there would be modelled as the mutant fraction without any
    // message. The check sees typed values only, so the default comes from the struct.
    model
        ->add_option("--figure", options.figure_name,
                     "The figure modelled: fraction (the mutant fraction, default), expansion, "
                     "contraction (their fractions) or mean-change (a lineage's mean change in "
                     "repeats, see --lineage)")
        ->check(CLI::IsMember({"fraction", "expansion", "contraction", "mean-change"}))
        ->option_text("fraction|expansion|contraction|mean-change");
    model
        ->add_option("--lineage", options.lineage,
                     "With --figure mean-change: the lineage of the larger (default) or the "
                     "smaller progenitor")
        ->check(CLI::IsMember({"larger", "smaller"}))
        ->option_text("larger|smaller");
    model
        ->add_option("--group-by", options.group_by,
                     "The covariates' column naming each subject's group (an individual of "
                     "several samples) for the random intercept; default: each subject its own")
        ->option_text("COLUMN");
    model
        ->add_option("--reference", options.references_given,
                     "The reference level of a factor, e.g. tissue=blood (default: its first "
                     "level in byte order); may be repeated")
        ->option_text("COLUMN=LEVEL");
    model
        ->add_option("--level", options.level,
                     "Coverage of the likelihood intervals, from 0.5 to 0.9999 (default 0.95)")
        ->check(real_check(LEVEL_RANGE));
    // format_given records whether --format was typed. The value alone cannot tell a chosen text
    // from the default text, and split_outputs is given both.
    add_format_option(*model, options.format, MODEL_FORMATS,
                      "Format of -o FILE or of standard output (default text)",
                      &options.format_given);
    add_outputs_option(*model, options.output_given,
                       "Write --format to FILE, or FORMAT to FILE (- standard output; repeat for "
                       "several formats from one run); replaced only when everything succeeded");
    model
        ->add_option("--report", options.report_file,
                     "Also write a self-contained HTML report of the fit with plots to this file")
        ->check(report_file_check())
        ->option_text("FILE.html");
    model->add_flag("--two-stage", options.two_stage,
                    "Also fit the formula by least squares to the subjects' own estimates, as "
                    "is done by hand (subjects with no mutant seen dropped), for contrast");
    model
        ->add_option("--simulations", options.simulations,
                     "Parametric-bootstrap draws calibrating each likelihood-ratio test (default " +
                         std::to_string(plan::DEFAULT_CALIBRATION_DRAWS) +
                         " where the mutant fraction is modelled over fewer than " +
                         std::to_string(CALIBRATE_BELOW_SUBJECTS) +
                         " subjects, else 0; 0: chi-square p-values only)")
        ->check(CLI::Range(0, 100000))
        ->option_text("N");
    // The value is held in 64 bits but limited to the 32-bit signed range, because run_model
    // narrows it twice: to unsigned for the random draws and to signed for the report. Within this
    // range different seeds stay different in both.
    model
        ->add_option("--seed", options.seed,
                     "Seed of the parametric bootstrap that calibrates tests, a 32-bit integer "
                     "(default " +
                         std::to_string(DEFAULT_SEED) + ")")
        ->check(CLI::Range(static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min()),
                           static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max())));
    model
        ->add_option("--threads", options.threads,
                     "Subjects' profiles computed at once (default: the number of processors); "
                     "the same answer for any number")
        ->check(CLI::Range(1, MAX_THREADS));
    model
        ->add_option("--delimiter", options.delimiter_name,
                     "Field separator of the count tables and the covariates: auto (default), "
                     "comma, tab or semicolon (with decimal commas)")
        ->check(delimiter_check())
        ->option_text("auto|comma|tab|semicolon");
    // These options fill the spectrum settings inside the figure, while the peak options below
    // have a repeat unit of their own; finish_model_options brings the two together.
    add_spectrum_options(*model, options.figure.spectrum, false);
    model->add_option("--samples", options.peaks.sheet,
                      "The sample sheet: COUNTS... are peak tables, counted first");
    add_peak_options(model, options.peaks);
}

// Must run once parsing is done and before model_files and run_model. It throws usage failures
// from the option values alone, so a bad formula or reference is reported before run_model reads
// any table. The delimiter is resolved first because the peak options are finished with it at the
// end.
void finish_model_options(model_options &options) {
    delimiter_from_name(options.delimiter_name, options.delimiter);
    options.outputs = split_outputs(options.output_given, options.format, options.format_given,
                                    MODEL_FORMATS, options.output_file);
    const formula_parse parsed = parse_formula(options.formula_text);
    if (!parsed.formula) {
        throw failure(failure_kind::usage,
                      "--formula " + quote_for_message(options.formula_text) + ": " + parsed.error);
    }
    options.formula = *parsed.formula;
    // "~ 0" parses, yet leaves a design without a single column and nothing to estimate. "~ 1"
    // passes through its intercept and "~ 0 + age" through its term.
    if (options.formula.terms.empty() && !options.formula.intercept) {
        throw failure(failure_kind::usage, "--formula " + quote_for_message(options.formula_text) +
                                               ": the formula has no term and no intercept");
    }
    // Cleared first so that finishing the same options again does not meet its own earlier entries
    // and report every column as named twice.
    options.references.clear();
    for (const std::string &given : options.references_given) {
        // Splits at the first '=', so a level may contain one: "tissue=a=b" gives column "tissue"
        // and level "a=b". A missing '=', an empty column ("=blood") and an empty level
        // ("tissue=") are refused. Whether the column and level exist is not known yet, as the
        // covariates have not been read.
        const std::size_t equals = given.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == given.size()) {
            throw failure(failure_kind::usage, "--reference " + quote_for_message(given) +
                                                   ": write COLUMN=LEVEL, e.g. tissue=blood");
        }
        std::string column = given.substr(0, equals);
        // A column may be given one reference only, and a repeat is refused even when it names the
        // same level. The message quotes column, so it is moved into the list only after this
        // loop.
        for (const auto &[earlier, level] : options.references) {
            if (earlier == column) {
                throw failure(failure_kind::usage, "--reference names the column " +
                                                       quote_for_message(column) + " twice");
            }
        }
        options.references.emplace_back(std::move(column), given.substr(equals + 1));
    }
    using inference::cohort_figure;
    options.figure.figure = options.figure_name == "expansion"     ? cohort_figure::expansion
                            : options.figure_name == "contraction" ? cohort_figure::contraction
                            : options.figure_name == "mean-change" ? cohort_figure::mean_change
                                                                   : cohort_figure::fraction;
    // An empty lineage means the option was not given, which lets this refuse --lineage beside a
    // figure that has no use for it. After that, empty and "larger" both select the larger
    // progenitor.
    if (!options.lineage.empty() && options.figure.figure != cohort_figure::mean_change) {
        throw failure(failure_kind::usage, "--lineage needs --figure mean-change");
    }
    options.figure.larger_lineage = options.lineage != "smaller";
    finish_optional_peak_options(options.peaks, options.delimiter);
    // A positive repeat unit from the peak options becomes the spectrum's too, so that peaks are
    // called and changes counted in one unit. At 0 the spectrum keeps the unit its own options
    // gave it.
    if (options.peaks.calling.repeat_unit > 0) {
        options.figure.spectrum.repeat_unit = options.peaks.calling.repeat_unit;
    }
}

// Lists what run_model will read and write. The output list comes from the same outputs_or call as
// in run_model, so the two agree, and options.outputs must already be filled by
// finish_model_options. The --report entry is added even when the option was not given, then with
// an empty path.
command_files model_files(const model_options &options) {
    command_files files{{}, options.files};
    files.inputs.push_back(options.covariates);
    if (!options.peaks.sheet.empty()) {
        files.inputs.push_back(options.peaks.sheet);
    }
    add_output_files(files, outputs_or(options.outputs, options.format, options.output_file));
    files.outputs.emplace_back("--report", options.report_file);
    return files;
}

// Refusals are ordered by what they cost: tables and covariates are read and matched by name
// before any profile is computed, and the design is checked before the fit. A check moved later
// would let a misspelt subject surface only after the long computation. Once profiles exist, each
// failure raised here is preceded by the warnings about left-out subjects, which may explain it.
command_result run_model(const model_options &options, const command_context &context) {
    counted_plate plate;
    const table_input input =
        read_count_input(options.files, options.peaks, options.delimiter, options.level, plate);
    // Warnings go out before the problems are looked at, so they are seen even when the input is
    // then refused.
    for (const input_problem &warning : input.warnings) {
        context.note(problem{"", format_warning(warning)});
    }
    if (!input.problems.empty()) {
        throw input_failure(input.problems);
    }
    if (input.subjects.empty()) {
        throw failure(failure_kind::bad_input, "no subject in the input");
    }
    const covariate_reading covariates =
        read_covariates_file(options.covariates, options.delimiter);
    if (!covariates.problems.empty()) {
        throw input_failure(covariates.problems);
    }
    const covariate_table &table = covariates.table;

    // Every subject of the counts has its row of covariates, and every row its subject.
    std::vector<input_problem> problems;
    // Looks up a covariate row by subject name. emplace leaves an existing entry alone, so a name
    // points to the first row that carries it.
    std::unordered_map<std::string, std::size_t> row_of;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        row_of.emplace(table.rows[r].subject, r);
    }
    // SIZE_MAX marks a subject without a row. Such a mark never gets as far as the design, because
    // each one comes with a problem and problems end the run below.
    std::vector<std::size_t> rows(input.subjects.size(), SIZE_MAX);
    std::vector<bool> counted(table.rows.size(), false);
    for (std::size_t i = 0; i < input.subjects.size(); ++i) {
        const auto found = row_of.find(input.subjects[i].subject);
        if (found == row_of.end()) {
            problems.push_back(input_problem{
                table.file, 0,
                "no covariates for the subject " + quote_for_message(input.subjects[i].subject) +
                    " of the counts; every subject fitted needs its row"});
            continue;
        }
        rows[i] = found->second;
        counted[found->second] = true;
    }
    // The second direction of the match. With subjects A and B in the counts and rows for B and C,
    // A is reported as lacking covariates and C as lacking counts, so a name misspelt on one side
    // shows up as a pair.
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        if (!counted[r]) {
            problems.push_back(input_problem{
                table.file, table.rows[r].line,
                "the subject " + quote_for_message(table.rows[r].subject) +
                    " has covariates and no counts in the input (a name misspelt on one side?)"});
        }
    }
    if (!problems.empty()) {
        if (problems.size() > MAX_LISTED_PROBLEMS) {
            // The surplus is counted before the list is cut, since afterwards the size no longer
            // tells it. The closing entry comes on top of the limit, so the list ends one longer
            // than MAX_LISTED_PROBLEMS.
            const std::size_t more = problems.size() - MAX_LISTED_PROBLEMS;
            problems.resize(MAX_LISTED_PROBLEMS);
            problems.push_back(
                input_problem{"", 0,
                              std::to_string(more) + " more problem" +
                                  (more == 1 ? " was" : "s were") + " found; the first " +
                                  std::to_string(MAX_LISTED_PROBLEMS) + " are listed above"});
        }
        throw input_failure(problems);
    }

    // Each subject's profile likelihood of its figure, on the pool of threads; the same for any
    // number of them, as each depends on its subject alone.
    std::vector<std::string> errors;
    // made and errors are read by the index of input.subjects: an empty entry in made means no
    // profile, and the reason stands at the same index in errors.
    std::vector<std::optional<inference::subject_profile>> made =
        inference::make_subject_profiles(input.subjects, options.figure, options.threads, errors);
    std::vector<inference::subject_profile> profiles;
    std::vector<std::size_t> used_rows;
    std::vector<std::size_t> used_subjects;
    std::vector<model_left_out> left_out;
    // Closes the gaps left by subjects without a profile. If subject 1 of 0, 1, 2 has none,
    // profiles holds two entries, used_subjects is {0, 2} and used_rows is {rows[0], rows[2]}. The
    // three vectors must grow together, since everything below goes from a profile's position back
    // to its subject or row through them.
    for (std::size_t i = 0; i < input.subjects.size(); ++i) {
        if (!made[i]) {
            left_out.push_back(model_left_out{input.subjects[i].subject, errors[i]});
            continue;
        }
        profiles.push_back(std::move(*made[i]));
        used_rows.push_back(rows[i]);
        used_subjects.push_back(i);
    }

    design_settings settings;
    settings.references = options.references;
    settings.group_by = options.group_by;
    // Only the rows of subjects with a profile are handed over, in profile order, so the design's
    // row k and group[k] belong to profiles[k]. Its problems are not raised at once, because the
    // check for an empty profile list has to speak first.
    const built_design built = build_design(table, options.formula, used_rows, settings);
    // Held back in a lambda so that the warnings come out once, whichever way the run ends. Each
    // throw below calls it first; a new one must do so too, or the user is not told which subjects
    // were missing from the fit.
    const auto note_left_out = [&] {
        for (const model_left_out &left : left_out) {
            context.note(program_note("warning: subject " + escape_controls(left.name) +
                                      " is left out: its " + figure_words(options) +
                                      " is not estimable (" + left.reason + ")"));
        }
    };
    // Comes before the design's own problems: with no profile the design was built from no rows,
    // and complaints about it would hide the real cause, that every subject was left out.
    if (profiles.empty()) {
        note_left_out();
        throw failure(failure_kind::computation,
                      std::string("no subject's ") + figure_words(options) +
                          " is estimable: every subject is left out, nothing to fit");
    }
    if (!built.problems.empty()) {
        note_left_out();
        throw input_failure(built.problems);
    }
    // Counts columns of the design, not terms of the formula. "~ age + cag" with numeric columns
    // has 3 (intercept, age, cag) and needs 5 subjects; a factor of four levels in place of cag
    // brings 3 columns, making 5 in all, and needs 7.
    const std::size_t needed = built.design.column_names.size() + SUBJECTS_BEYOND_COEFFICIENTS;
    if (profiles.size() < needed) {
        note_left_out();
        throw input_failure({input_problem{
            table.file, 0,
            std::to_string(profiles.size()) + " subject" + (profiles.size() == 1 ? "" : "s") +
                " to fit" +
                (left_out.empty() ? "" : " (" + std::to_string(left_out.size()) + " left out)") +
                ", fewer than the " + std::to_string(needed) + " the formula needs (its " +
                std::to_string(built.design.column_names.size()) +
                (built.design.column_names.size() == 1 ? " coefficient and "
                                                       : " coefficients and ") +
                std::to_string(SUBJECTS_BEYOND_COEFFICIENTS) + " more)"}});
    }

    // A random intercept with every subject in one group: its sigma cannot be told from the
    // intercept (any shift of the one group's z is a shift of the intercept), so the likelihood
    // is flat along a ridge of the two and their intervals have no ends to find.
    if (built.design.random_intercept && built.design.groups < 2) {
        note_left_out();
        throw input_failure({input_problem{
            table.file, 0,
            "--group-by " + quote_for_message(options.group_by) +
                " puts every subject fitted in one group: a random intercept needs at least two "
                "groups (with one its sigma cannot be told from the intercept)"}});
    }
    // No subject saw a mutant of the figure's kind: every subject's likelihood is highest as its
    // fraction goes to 0, whatever the covariates, so no coefficient but the intercept has an
    // estimate, not even an infinite one (the likelihood is flat along every other column). The
    // intercept-only formula has one, the fraction 0 with a finite upper end, and is what the
    // data can tell; a slope or a level's effect is refused rather than printed as a number.
    const bool none_seen =
        inference::uses_logit(options.figure.figure) &&
        std::all_of(profiles.begin(), profiles.end(), [](const inference::subject_profile &p) {
            // Estimates are on the logit scale here, where a fraction of 0 is log(0/1) =
            // -infinity. The sign matters: +infinity is a fraction of 1, which is the opposite of
            // having seen no mutant. One finite estimate is enough to make none_seen false.
            return std::isinf(p.estimate()) && p.estimate() < 0;
        });
    // The number of columns decides, so "~ 1" goes on to the fit, as the error text itself
    // recommends.
    if (none_seen && built.design.column_names.size() > 1) {
        note_left_out();
        throw failure(failure_kind::computation,
                      std::string("no subject saw a mutant of the kind the ") +
                          figure_words(options) +
                          " counts: its coefficients but the intercept have no estimate (the "
                          "likelihood is highest wherever every subject's fraction is 0); the "
                          "formula '~ 1' gives the cohort's upper limit");
    }
    // One set of options serves the main fit, the calibration and the two-stage fit, so they share
    // level and seed. The cast wraps a negative seed, -1 becoming 4294967295, which still keeps
    // each seed distinct.
    inference::cohort_options fitting;
    fitting.level = options.level;
    fitting.seed = static_cast<std::uint32_t>(options.seed);
    fitting.threads = options.threads;
    if (!inference::uses_logit(options.figure.figure)) {
        // A mean change: every subject's fitted value must lie inside its range of changes (one
        // sign only where its changes seen are of one sign); name the subjects that cannot all be
        // placed there by any coefficients (and random intercepts).
        const inference::cohort_feasibility point =
            inference::find_feasible_point(profiles, built.design, built.design.random_intercept);
        if (!point.feasible) {
            note_left_out();
            std::string names;
            // conflicting holds positions among the profiles, not input indices, so names are
            // found in two steps. With used_subjects {0, 2}, a conflicting position of 1 names
            // subject 2; indexing input.subjects directly would blame subject 1, which was not
            // even fitted.
            for (std::size_t k = 0; k < point.conflicting.size(); ++k) {
                names +=
                    (k == 0 ? "" : ", ") +
                    escape_controls(input.subjects[used_subjects[point.conflicting[k]]].subject);
            }
            throw failure(
                failure_kind::computation,
                "the cohort model cannot be fitted: no coefficients" +
                    std::string(built.design.random_intercept ? " and random intercepts" : "") +
                    " put the mean change of every subject inside its range of changes "
                    "seen together; these subjects' ranges cannot be met at once: " +
                    names);
        }
    }
    // Not const, because calibrate_tests writes p-values and warnings into it.
    inference::cohort_fit fit = inference::fit_cohort(profiles, built.design, fitting);
    // A fit whose maximum is not a finite likelihood has no estimate to show: every figure would
    // be read off a likelihood that is -infinity everywhere.
    if (!std::isfinite(fit.log_likelihood)) {
        note_left_out();
        throw failure(failure_kind::computation,
                      "the cohort model could not be fitted: its likelihood is not finite at the "
                      "fit's end (a subject's figure outside its range at every start?)");
    }
    // Has to come before the results are formatted and before fit.warnings is printed, as it
    // changes both the tests shown and the list of warnings. It follows the check for a finite
    // likelihood, so no draws are spent on a fit that is refused.
    calibrate_tests(fit, profiles, built.design, input.subjects, used_subjects, options, fitting);
    std::optional<inference::two_stage_fit> two_stage;
    if (options.two_stage) {
        two_stage = inference::fit_two_stage(profiles, built.design, fitting);
    }

    // Holds pointers to built, fit and two_stage, all locals of this function, so it may be used
    // here but must not be kept or returned. A null two_stage tells the formatters that the
    // comparison was not asked for.
    model_results results;
    results.formula = options.formula_text;
    results.figure = options.figure_name;
    results.figure_words = figure_words(options);
    results.logit = inference::uses_logit(options.figure.figure);
    results.level = options.level;
    results.design = &built;
    results.fit = &fit;
    results.two_stage = two_stage ? &*two_stage : nullptr;
    results.left_out = left_out;
    // Three lookups for one fitted subject: its name through used_subjects, its group's name
    // through the design's group number, and its own estimate, which is on the logit scale for a
    // fraction and may be infinite.
    for (std::size_t k = 0; k < profiles.size(); ++k) {
        results.subjects.push_back(model_subject{input.subjects[used_subjects[k]].subject,
                                                 built.group_names[built.design.group[k]],
                                                 profiles[k].estimate()});
    }
    note_left_out();
    for (const std::string &warning : fit.warnings) {
        context.note(program_note("warning: " + warning));
    }

    command_result written;
    // The report's provenance lists the count inputs and the covariates' file, so the latter is
    // appended to a copy of the input list.
    if (!options.report_file.empty()) {
        std::vector<input_file_info> files = input.files;
        files.push_back(covariates.file);
        written.outputs.push_back(command_output{
            options.report_file,
            model_report_html(results, profiles,
                              make_report_provenance(context.argc, context.argv,
                                                     static_cast<std::int32_t>(options.seed), 0,
                                                     options.level, files))});
    }
    // Every requested format is rendered from the same results, so asking for several costs no
    // further fit and they cannot disagree. outputs_or also receives the single format and path,
    // for a run whose output list is empty.
    for (const format_output &output :
         outputs_or(options.outputs, options.format, options.output_file)) {
        written.outputs.push_back(
            command_output{output.path, format_model(results, output.format)});
    }
    return written;
}

} // namespace mutfreq
