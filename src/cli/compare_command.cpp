/*
 * Defines the compare subcommand, settles which of its two forms the arguments mean, and runs it.
 * Parsing fills one compare_options object; finish_compare_options must then run before
 * run_compare, because it sets the numbers flag and the four values that run_compare branches on.
 * Four numbers go straight to the Z test, while anything else is read as table files, narrowed to
 * the chosen subjects, checked and handed to the likelihood-ratio comparison. Text, messages and
 * exit code travel back in a compare_outcome.
 */
#include "cli/compare_command.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "cli/analyse_subjects.hpp"
#include "cli/command_line.hpp"
#include "cli/compare_writers.hpp"
#include "cli/report_adapter.hpp"
#include "cli/table_reader.hpp"
#include "cli/writers.hpp"
#include "driver/compare.hpp"
#include "inference/fraction_comparison.hpp"
#include "inference/profile.hpp"

namespace mutfreq {

const char *const COMPARE_EXAMPLES = R"(Examples:
  mutfreq compare 0.0162 0.0047 0.0047 0.0030    Z test of F1 SE1 F2 SE2 (modes 5 and 6 read
                                                 F1 F2 SE1 SE2)
  mutfreq compare counts.csv                     every subject of the file against the others
  mutfreq compare a.csv b.tsv --subjects S01,S03 --format json
  mutfreq compare counts.csv --report comparison.html   also an HTML report with plots

)";

namespace {

// Shown as the footer of the help text. The default of 999 draws is typed out here, whereas the
// --simulations help is built from DEFAULT_CALIBRATION_SIMULATIONS, so a change of that constant
// must be repeated in this text.
const char *const COMPARE_DESCRIPTION =
    R"(Four arguments that are all numbers are F1 SE1 F2 SE2: two mutant fractions (or their
arcsines, as the classic program compares them) with their standard errors, compared by the
two-sample Z test Z = -|F1 - F2| / sqrt(SE1^2 + SE2^2); the significance is P(N(0,1) <= Z), one-sided.
The classic program's modes 5 and 6 read the other order, F1 F2 SE1 SE2; the numbers read are
printed with their names. Numbers in any other count than four are a usage error.
Otherwise the arguments are table files (as for analyse; - is standard input; a file named like a
number is given as ./NAME): the likelihood-ratio test that the mutant fractions of the subjects are
equal, and for every pair the two-sided test and both one-sided tests, each family of p-values
adjusted by Holm's method. The p-values are calibrated by a parametric bootstrap under equal
fractions (--simulations draws per test, default 999, seeded by --seed; 0: none), each with its
Monte Carlo standard error; the chi-square p-values (k - 1 degrees of freedom for k subjects) stand
in columns of their own.
Exit status: 0 done, 1 input refused or a subject not found, 2 usage error.
)";

// The keys must match the IsMember list of --format: a name that passes that check but is absent
// here would make FORMATS.at throw.
const std::map<std::string, compare_format> FORMATS = {{"text", compare_format::text},
                                                       {"tsv", compare_format::tsv},
                                                       {"csv", compare_format::csv},
                                                       {"json", compare_format::json}};

// A whole argument that is a finite decimal number.
bool read_number(const std::string &text, double &value) {
    // strtod converts nothing in an empty string and leaves end on its terminator, so the test
    // below would accept it as 0.
    if (text.empty()) {
        return false;
    }
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The whole text must be consumed, so 0.5x is no number; nan, inf and an overflowing 1e999
    // fail isfinite and are therefore taken as file names.
    return *end == '\0' && std::isfinite(value);
}

// Splits at each comma and keeps empty items: S01,,S03 gives S01, an empty name and S03, and the
// empty name is then looked up like the others.
std::vector<std::string> split_names(const std::string &list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        names.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos) {
            return names;
        }
        start = comma + 1;
    }
}

// Every argument reads as a number: the Z test's form, whatever their count.
bool all_numbers(const std::vector<std::string> &arguments) {
    double value = 0;
    return std::all_of(arguments.begin(), arguments.end(),
                       [&](const std::string &text) { return read_number(text, value); });
}

compare_outcome refused(int exit_code, std::string message) {
    compare_outcome outcome;
    outcome.exit_code = exit_code;
    outcome.messages.push_back(std::move(message));
    return outcome;
}

} // namespace

// The option callbacks hold a reference to options, so that object must outlive the parsing of
// app. The returned subcommand belongs to app.
CLI::App *add_compare_subcommand(CLI::App &app, compare_options &options) {
    CLI::App *compare = app.add_subcommand("compare", "Test whether mutant fractions are equal");
    compare->footer(COMPARE_DESCRIPTION);
    compare->add_option("ARGUMENT", options.arguments, "F1 SE1 F2 SE2, or input files")->required();
    compare->add_option("--subjects", options.subjects,
                        "Compare these subjects (comma separated, in this order); default all");
    compare
        ->add_option_function<std::string>(
            "--format", [&options](const std::string &name) { options.format = FORMATS.at(name); },
            "Output format (default text)")
        ->check(CLI::IsMember({"text", "tsv", "csv", "json"}))
        ->option_text("text|tsv|csv|json");
    compare
        ->add_option_function<std::string>(
            "--delimiter",
            [&options](const std::string &name) {
                // 0 stands for automatic detection. Tab is the final branch, reached by the word
                // tab or a literal tab character, since the check lets nothing else through.
                options.delimiter = name == "comma" || name == "," ? ','
                                    : name == "auto"               ? 0
                                                                   : '\t';
            },
            "Field separator of the input tables: auto (default), comma or tab")
        ->check(CLI::IsMember({"auto", "comma", ",", "tab", "\t"}))
        ->option_text("auto|comma|tab");
    compare->add_option("-o,--output", options.output_file,
                        "Write to this file (replaced only when everything succeeded)");
    compare
        ->add_option("--report", options.report_file,
                     "Also write a self-contained HTML report of the comparison, with each "
                     "subject's analysis and plots, to this file")
        ->check([](const std::string &path) {
            // CLI11 takes an empty return as valid and other text as the error message. A dash is
            // refused because the report needs a named file.
            return path.empty() || path == "-" ? std::string("needs a file name") : std::string();
        })
        ->option_text("FILE.html");
    compare
        ->add_option("--simulations", options.simulations,
                     "Parametric-bootstrap draws calibrating each likelihood-ratio test (default " +
                         std::to_string(inference::DEFAULT_CALIBRATION_SIMULATIONS) +
                         "; 0: chi-square p-values only)")
        ->check(CLI::Range(0, 1000000));
    // run_compare relies on these limits when it narrows the seed to 32 bits.
    compare
        ->add_option("--seed", options.seed,
                     "Seed of the calibration draws, a 32-bit integer (default " +
                         std::to_string(inference::DEFAULT_CALIBRATION_SEED) + ")")
        ->check(CLI::Range(static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min()),
                           static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max())));
    compare
        ->add_option("--threads", options.threads,
                     "Calibration draws run at once (default: the number of processors)")
        ->check(CLI::Range(1, 1024));
    return compare;
}

// Returns an empty string when the options fit together, otherwise the usage message. On the way
// it fills options.numbers and options.values.
std::string finish_compare_options(compare_options &options) {
    // Three bare numbers would otherwise be opened as three files. A mix such as 0.5 a.csv is not
    // caught here and goes on as table files.
    if (all_numbers(options.arguments) && options.arguments.size() != 4) {
        return "the numbers' form takes exactly four: F1 SE1 F2 SE2 (fraction 1, its standard "
               "error, fraction 2, its standard error); " +
               std::to_string(options.arguments.size()) +
               (options.arguments.size() == 1 ? " number was" : " numbers were") +
               " given (a table file named like a number is given as ./NAME)";
    }
    options.numbers = options.arguments.size() == 4;
    // The flag is both loop condition and result: the first argument that is no number stops the
    // loop and selects the file form, even with exactly four arguments.
    for (std::size_t i = 0; options.numbers && i < 4; ++i) {
        options.numbers = read_number(options.arguments[i], options.values[i]);
    }
    if (!options.numbers) {
        return "";
    }
    if (!options.subjects.empty()) {
        return "--subjects needs table files, not four numbers";
    }
    if (!options.report_file.empty()) {
        return "--report needs table files, not four numbers";
    }
    const double se1 = options.values[1];
    const double se2 = options.values[3];
    if (se1 < 0 || se2 < 0) {
        return "a standard error cannot be negative";
    }
    // One zero is accepted, since the other error still gives the denominator sqrt(SE1^2 + SE2^2)
    // a nonzero term.
    if (se1 == 0 && se2 == 0) {
        return "both standard errors are 0: Z is not defined";
    }
    return "";
}

compare_outcome run_compare(const compare_options &options, int argc, const char *const *argv) {
    if (options.numbers) {
        // The values are in command-line order F1 SE1 F2 SE2, but compare_two_frequencies takes
        // both fractions first. For 0.0162 0.0047 0.0047 0.0030 the difference is 0.0115 and the
        // combined error about 0.00558, so Z is about -2.06.
        const auto [f1, se1, f2, se2] = options.values;
        compare_outcome outcome;
        outcome.text = format_z_comparison(compare_two_frequencies(f1, f2, se1, se2),
                                           options.values, options.format);
        return outcome;
    }

    read_options reading;
    reading.delimiter = options.delimiter;
    const table_input input = read_table_files(options.arguments, reading);
    // Each problem becomes a message of its own, so one run reports them all, and no subject is
    // compared when there is at least one.
    if (!input.problems.empty()) {
        compare_outcome outcome;
        outcome.exit_code = 1;
        for (const input_problem &problem : input.problems) {
            outcome.messages.push_back(format_problem(problem));
        }
        return outcome;
    }

    std::vector<data_set> chosen;
    if (options.subjects.empty()) {
        chosen = input.subjects;
    } else {
        const std::vector<std::string> names = split_names(options.subjects);
        // Subjects are taken in the order named, which is also the order handed to
        // compare_fractions. A repeated name is a usage error, exit code 2, while a name absent
        // from the input gives exit code 1.
        for (std::size_t i = 0; i < names.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (names[j] == names[i]) {
                    return refused(2, "--subjects names " + escape_tsv(names[i]) + " twice");
                }
            }
            const auto found =
                std::find_if(input.subjects.begin(), input.subjects.end(),
                             [&](const data_set &subject) { return subject.subject == names[i]; });
            if (found == input.subjects.end()) {
                return refused(1, "no subject " + escape_tsv(names[i]) + " in the input");
            }
            chosen.push_back(*found);
        }
    }
    if (chosen.size() < 2) {
        return refused(1, "compare needs at least 2 subjects, and the input has " +
                              std::to_string(chosen.size()));
    }

    // The models built here are discarded; the pass lets a subject that cannot be modelled be
    // refused by name before the comparison starts.
    for (const data_set &subject : chosen) {
        std::string problem;
        if (!inference::make_subject_model(subject, problem)) {
            return refused(1, "subject " + escape_tsv(subject.subject) + ": " + problem);
        }
    }
    inference::calibration_settings calibration;
    calibration.simulations = options.simulations;
    calibration.seed = static_cast<std::int32_t>(options.seed);
    calibration.threads = options.threads;
    const inference::fraction_comparison result = inference::compare_fractions(chosen, calibration);
    if (!result.error.empty()) {
        return refused(1, result.error);
    }
    // Pairs in the result refer to subjects by index, so names must keep the order of chosen.
    std::vector<std::string> names;
    for (const data_set &subject : chosen) {
        names.push_back(subject.subject);
    }
    compare_outcome outcome;
    outcome.text = format_fraction_comparison(names, result, options.format);
    if (!options.report_file.empty()) {
        // The report shows each subject's bootstrap interval beside its likelihood interval, so
        // the subjects are analysed as `analyse` does with its defaults.
        analysis_settings settings{};
        // --seed and --simulations steer only the calibration above; the bootstrap intervals use
        // the fixed defaults, and level stays as settings{} leaves it.
        settings.seed = DEFAULT_SEED;
        settings.replicates = DEFAULT_REPLICATES;
        settings.threads = options.threads;
        const analysis_outcome analysed = analyse_subjects(chosen, settings, {});
        // A failure here discards the finished comparison text too, so the caller gets both
        // outputs or neither.
        if (analysed.failure) {
            return refused(1, "subject " + escape_tsv(analysed.failure->subject) + ": " +
                                  analysed.failure->message);
        }
        outcome.report_html = comparison_report_html(
            chosen, analysed.results, result, settings.level, options.threads,
            make_report_provenance(argc, argv, settings.seed, settings.replicates, settings.level,
                                   input.files));
    }
    return outcome;
}

} // namespace mutfreq
