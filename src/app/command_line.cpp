/*
 * Turns the argument vector into a parsed_command and leaves running or printing anything to the
 * caller: texts and the exit code travel back inside the result. An empty command line is settled
 * first, then the first word is checked by hand, and only then is a CLI11 app built with its four
 * subcommands. Their options are bound by reference to fields of the result and to a few locals,
 * so parsing fills these directly. What CLI11 cannot check per option, such as combinations of
 * options, is checked afterwards in the branch of the chosen subcommand, which also sets the
 * command's kind.
 */
#include "app/command_line.hpp"

#include "commands/spectrum_options.hpp"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>

#include "inference/likelihood_analysis.hpp"
#include "tables/cell_values.hpp"

namespace mutfreq {
namespace {

const char *const PROGRAM_DESCRIPTION = R"(Examples:
  mutfreq analyse counts.csv                      a text report per subject
  mutfreq analyse --format tsv -o results.tsv a.csv b.tsv
  mutfreq analyse --format json --seed 42 - < counts.tsv
  mutfreq analyse --format tsv --alleles counts.csv   one row per subject and allele
  mutfreq compare a.csv b.csv --subjects S01,S02  are the mutant fractions equal?
  mutfreq plan --run 0.5:48 --run 1:48 --progenitor-rate 0.6 0.6 --fraction 0.005
                                                  what a design of runs will deliver
  mutfreq count --samples sheet.csv --repeat-unit 4 export.txt > counts.csv
                                                  call the wells of peak tables and count
  mutfreq                                         the classic program (mode on standard input)

mutfreq estimates, from limiting-dilution PCR counts of size-labelled alleles, the Poisson rate of
every allele by maximum likelihood, the total rate 1/d0 and d0, the genome equivalents each run
really held, and the mutant fraction, with bootstrap standard errors and 95% intervals.
Run 'mutfreq analyse --help' for the input layouts, formats and options, 'mutfreq plan --help'
for the design calculator.
)";

// Not registered with CLI11: the help branch of parse_command_line puts this text in front of the
// generated help, and the blank line at its end separates the two.
const char *const ANALYSE_EXAMPLES = R"(Examples:
  mutfreq analyse counts.csv
  mutfreq analyse --format csv --seed 7 --replicates 2000 -o out.csv wide.csv long.tsv
  mutfreq analyse --format json - < counts.tsv
  mutfreq analyse --format classic record.txt     the readable report of the classic program
  mutfreq analyse --report report.html counts.csv   also an HTML report with plots
  mutfreq analyse --samples sheet.csv --repeat-unit 4 export.txt   count peak tables, then analyse

)";

// Registered as the subcommand's footer, so CLI11 prints it after the list of options.
const char *const ANALYSE_DESCRIPTION =
    R"(Analyses every subject of the files (- is standard input) and writes the results in input
order, all at the end.
Input: a wide table (subject, progenitors, ge, wells, one column per allele size), a long table
(subject, run, ge, wells, allele, seen, progenitor) or classic batch records; comma, tab or
semicolon separated (semicolon tables with decimal commas), detected from the first line that is
not blank or a # comment. Limits: 1 MiB per line, 256 MiB per file. With --samples SHEET the
files are peak tables, counted as 'mutfreq count' does (see 'mutfreq count --help'), and the
per-well checks are added to every format and the report.
Exit status: 0 done, 1 input refused or an analysis failed (nothing written), 2 usage error.
)";

// The levels at which the likelihood intervals are computed right
// (inference::MIN_LEVEL..MAX_LEVEL).
CLI::Validator level_range() {
    // A CLI11 validator accepts by returning an empty string; any other text is the reason for
    // refusal and ends up in the usage error.
    return CLI::Validator(
        [](std::string &text) {
            char *end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // The whole argument must be a number: for "0.95x" strtod stops at the x, so *end is
            // not the terminator and the text is refused. The range is tested as a negated
            // "inside" because strtod also reads "nan", for which both comparisons are false;
            // testing for "outside" would let it through.
            if (text.empty() || *end != '\0' ||
                !(value >= inference::MIN_LEVEL && value <= inference::MAX_LEVEL)) {
                return std::string("must lie in [0.5, 0.9999]: ") + text;
            }
            return std::string();
        },
        "in [0.5, 0.9999]");
}

std::string usage_error(const std::string &what) {
    return "mutfreq: " + what + "\nRun 'mutfreq --help' for more information.\n";
}

} // namespace

// The error returns before the subcommand branches, and those for plan and analyse, do not assign
// kind, so they rely on the value parsed_command starts with.
parsed_command parse_command_line(int argc, const char *const *argv, int default_threads) {
    parsed_command command;
    // Has to come before the CLI11 parse, whose require_subcommand would refuse a command line
    // without a subcommand.
    if (argc <= 1) {
        command.kind = command_kind::classic;
        return command;
    }

    const std::string first = argv[1];
    // Words that start with '-' pass, so that --help and --version reach CLI11. The names are
    // repeated here by hand, the alias "analyze" included: a subcommand registered below but not
    // listed here would be refused as unknown.
    if (first.empty() || (first[0] != '-' && first != "analyse" && first != "analyze" &&
                          first != "compare" && first != "plan" && first != "count")) {
        command.exit_code = EXIT_USAGE;
        command.err_text = usage_error("unknown command '" + first + "'");
        return command;
    }

    CLI::App app(PROGRAM_DESCRIPTION, "mutfreq");
    app.set_version_flag("--version", std::string("mutfreq ") + MUTFREQ_VERSION);
    // Exactly one subcommand must be given. The code after the parse depends on it: what is not
    // compare, plan or count is taken to be analyse, so a new subcommand needs its own branch
    // there.
    app.require_subcommand(1);
    app.failure_message(CLI::FailureMessage::simple);

    analyse_options &options = command.options;
    // CLI11 leaves a bound variable alone when its option is not given, so defaults have to be in
    // place before the parse.
    options.threads = default_threads;
    // Held in 64 bits to match the bounds of the range check: 2147483648 is representable here and
    // refused by that check, and is never narrowed to a negative seed.
    std::int64_t seed = DEFAULT_SEED;
    std::string delimiter = "auto";

    CLI::App *analyse = app.add_subcommand("analyse", "Analyse the subjects of table files");
    analyse->alias("analyze");
    analyse->footer(ANALYSE_DESCRIPTION);
    analyse->add_option("FILE", options.files, "Input files; - is standard input")->required();
    analyse
        ->add_option("--seed", seed,
                     "Seed of the bootstrap, a 32-bit integer; the same as a clock reading of the "
                     "classic program (default " +
                         std::to_string(DEFAULT_SEED) + ")")
        ->check(CLI::Range(static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min()),
                           static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max())));
    analyse
        ->add_option("--replicates", options.replicates,
                     "Bootstrap replicates (default " + std::to_string(DEFAULT_REPLICATES) + ")")
        ->check(CLI::Range(1, MAX_REPLICATES));
    add_format_option(*analyse, options.format,
                      {output_format::text, output_format::tsv, output_format::csv,
                       output_format::json, output_format::classic},
                      "Output format (default text)");
    analyse->add_flag("--alleles", options.per_allele,
                      "tsv, csv: one row per subject and allele instead of one per subject");
    analyse
        ->add_option("--delimiter", delimiter,
                     "Field separator of the input: auto (default), comma, tab or semicolon (with "
                     "decimal commas)")
        ->check(delimiter_check())
        ->option_text("auto|comma|tab|semicolon");
    analyse->add_option("-o,--output", options.output_file,
                        "Write to this file (replaced only when everything succeeded)");
    analyse
        ->add_option("--report", options.report_file,
                     "Also write a self-contained HTML report with plots to this file (replaced "
                     "only when everything succeeded)")
        ->check([](const std::string &path) {
            // The report goes to a named file only, so "-", which stands for standard input among
            // the input files, is refused here as well as an empty name.
            return path.empty() || path == "-" ? std::string("needs a file name") : std::string();
        })
        ->option_text("FILE.html");
    analyse
        ->add_option("--threads", options.threads,
                     "Subjects analysed at once (default: the number of processors, " +
                         std::to_string(default_threads) + ")")
        ->check(CLI::Range(1, MAX_THREADS));
    analyse->add_flag("-q,--quiet", options.quiet, "No progress bar and no notes on stderr");
    analyse
        ->add_option("--level", options.level,
                     "Coverage of the likelihood intervals, from 0.5 to 0.9999 (default 0.95)")
        ->check(level_range());
    add_spectrum_options(*analyse, options.spectrum, false);
    analyse->add_option("--samples", options.peaks.sheet,
                        "The sample sheet: FILE... are peak tables, counted first");
    // These options are accepted by the parser with or without --samples; whether they fit
    // together is checked after the parse.
    add_peak_options(analyse, options.peaks);
    command.compare.threads = default_threads;
    CLI::App *compare = add_compare_subcommand(app, command.compare);

    // Like the other locals bound to options, this must outlive app.parse; finish_plan_options
    // reads it afterwards to fill command.plan.
    plan_arguments plan_values;
    CLI::App *plan = add_plan_command(app, plan_values, default_threads);

    output_format count_format = output_format::csv;
    CLI::App *count = add_count_subcommand(app, command.count, count_format);

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success &success) {
        // Help and version requests arrive as CLI::Success, which derives from CLI::ParseError:
        // this handler must stay ahead of the next one, or --help would end as a usage error. The
        // string streams catch what app.exit would otherwise print.
        std::ostringstream out;
        std::ostringstream err;
        command.exit_code = app.exit(success, out, err) == 0 ? EXIT_DONE : EXIT_USAGE;
        // The help of a subcommand starts with its examples, like the program's own.
        const char *examples = analyse->parsed()   ? ANALYSE_EXAMPLES
                               : compare->parsed() ? COMPARE_EXAMPLES
                               : plan->parsed()    ? PLAN_EXAMPLES
                               : count->parsed()   ? COUNT_EXAMPLES
                                                   : "";
        command.out_text = examples + out.str();
        command.err_text = err.str();
        return command;
    } catch (const CLI::ParseError &error) {
        // CLI11 has its own exit code for each kind of parse error; they are all folded into the
        // one usage status.
        command.exit_code = EXIT_USAGE;
        command.err_text = usage_error(error.what());
        return command;
    }

    if (compare->parsed()) {
        // The returned text is empty when the options hold together. Exit code and kind are both
        // derived from that, and only then is a problem wrapped as a usage error.
        command.err_text = finish_compare_options(command.compare);
        command.exit_code = command.err_text.empty() ? EXIT_DONE : EXIT_USAGE;
        command.kind = command.err_text.empty() ? command_kind::compare : command_kind::finished;
        if (!command.err_text.empty()) {
            command.err_text = usage_error(command.err_text);
        }
        return command;
    }
    if (plan->parsed()) {
        if (const std::string problem = finish_plan_options(plan_values, command.plan);
            !problem.empty()) {
            command.exit_code = EXIT_USAGE;
            command.err_text = usage_error(problem);
            return command;
        }
        command.kind = command_kind::plan;
        return command;
    }

    if (count->parsed()) {
        // The count format matters only through its field separator, so the local format is
        // translated here and not kept.
        command.count.separator = format_separator(count_format);
        command.err_text = finish_peak_options(command.count.peaks);
        command.exit_code = command.err_text.empty() ? EXIT_DONE : EXIT_USAGE;
        command.kind = command.err_text.empty() ? command_kind::count : command_kind::finished;
        if (!command.err_text.empty()) {
            command.err_text = usage_error(command.err_text);
        }
        return command;
    }

    // The range check on --seed has already confined the value to 32 bits, so the cast keeps it
    // unchanged.
    options.seed = static_cast<std::int32_t>(seed);
    // The name becomes a separator here, ahead of the copy into options.peaks.delimiter below,
    // which would otherwise miss the user's choice.
    delimiter_from_name(delimiter, options.delimiter);
    // Only the two table formats can have a row per allele, so --alleles with --format json, for
    // example, is a usage error and not silently ignored.
    if (options.per_allele && options.format != output_format::tsv &&
        options.format != output_format::csv) {
        command.exit_code = EXIT_USAGE;
        command.err_text = usage_error("--alleles needs --format tsv or csv");
        return command;
    }
    // A sheet is what makes the input files peak tables. Without one, the options tested in the
    // other branch would have no effect and are refused; the repeat unit is left out of that test
    // because the spectrum uses it too.
    if (!options.peaks.sheet.empty()) {
        if (const std::string problem = finish_peak_options(options.peaks); !problem.empty()) {
            command.exit_code = EXIT_USAGE;
            command.err_text = usage_error(problem);
            return command;
        }
        options.peaks.delimiter = options.delimiter;
    } else if (options.peaks.calling.bin_width > 0 || !options.peaks.marker.empty() ||
               options.peaks.require_all || options.peaks.calling.keep_off_ladder) {
        command.exit_code = EXIT_USAGE;
        command.err_text = usage_error("the options of peak tables need --samples SHEET");
        return command;
    }
    // One --repeat-unit: the ladder of the peak tables and the spectrum's changes in repeats.
    if (options.peaks.calling.repeat_unit > 0) {
        // Copied only when positive, so that without --repeat-unit the spectrum settings keep the
        // value they already have.
        options.spectrum.repeat_unit = options.peaks.calling.repeat_unit;
    }
    command.kind = command_kind::analyse;
    return command;
}

} // namespace mutfreq
