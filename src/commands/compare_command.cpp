/*
 * Compares mutant fractions, either by a Z test of four typed numbers or by likelihood-ratio tests
 * over the subjects of table files. add_compare_options binds the command line to a
 * compare_options, and finish_compare_options must run after the parse and before compare_files or
 * run_compare, because it decides the form and fills numbers, values, measure and outputs.
 * run_compare then reads the tables, picks the subjects in the order asked, tests them and formats
 * the result once per output. It returns the texts in a command_result and opens no output file
 * itself; a run that cannot be completed throws a failure and so returns no outputs.
 */
#include "commands/compare_command.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>

#include "analysis/analyse_subjects.hpp"
#include "commands/command_options.hpp"
#include "commands/spectrum_options.hpp"
#include "inference/fraction_comparison.hpp"
#include "inference/profile.hpp"
#include "inference/z_test.hpp"
#include "io/progress.hpp"
#include "output/compare_writers.hpp"
#include "output/report_adapter.hpp"
#include "output/writers.hpp"
#include "support/limits.hpp"
#include "tables/table_reader.hpp"

namespace mutfreq {

namespace {

// The formats compare writes, in the order --help names them.
constexpr std::initializer_list<output_format> COMPARE_FORMATS = {
    output_format::text, output_format::tsv, output_format::csv, output_format::json};

} // namespace

const char *const COMPARE_EXAMPLES = R"(Examples:
  mutfreq compare 0.0162 0.0047 0.0047 0.0030    Z test of F1 SE1 F2 SE2 (modes 5 and 6 read
                                                 F1 F2 SE1 SE2)
  mutfreq compare counts.csv                     every subject of the file against the others
  mutfreq compare a.csv b.tsv --subjects S01,S03 --format json
  mutfreq compare counts.csv --subjects '"Smith, J.",S02'   a name with a comma, quoted
  mutfreq compare counts.csv --subjects-file names.txt      one name per line
  mutfreq compare counts.csv --report comparison.html   also an HTML report with plots
  mutfreq compare counts.csv --measure expansion --repeat-unit 3 --stutter-window -1:-1
  mutfreq compare counts.csv --measure lineage --lineage larger

)";

namespace {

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
in columns of their own. A p-value with no draw as extreme as the data is the floor 1/(B + 1), an
upper bound, written "p <= 0.001" for 999 draws. One-sided p-values are named by the alternative
they test: "p for A > B".
Each subject's mutant fraction is shown with its profile-likelihood interval, and every pair's
ratio A / B and difference A - B of the fractions with profile-likelihood intervals over the two
subjects' joint likelihood, at --level (default 0.95).
--measure expansion, contraction or lineage compares another share by the same calibrated test:
the expansion or contraction fraction of each subject, or the mutant fraction of the lineage of its
larger or smaller progenitor (--lineage); --stutter-window sets stutter apart as in analyse.
Exit status: 0 done, 1 input refused or a subject not found, 2 usage error.
)";

// The names of one --subjects value, read with CSV's quoting (RFC 4180); a usage failure names
// what is wrong and where.
std::vector<std::string> names_of_list(const std::string &list) {
    // Throws, so nothing after a call to it runs. The loops below depend on that to stop at a
    // fault instead of reading past the end of the list.
    const auto refuse = [&](const std::string &why) {
        throw failure(failure_kind::usage, "--subjects " + escape_tsv(list) + ": " + why);
    };
    std::vector<std::string> names;
    std::size_t at = 0;
    // Each pass reads one name from `at` and leaves `at` on the comma after it or at the end of
    // the list. For "Smith, J.",S02 the first pass stops at index 11, the comma, and the second
    // reads S02 from index 12.
    for (;;) {
        std::string name;
        // Only a quote at the very start of a name opens quoting; with a blank before it the name
        // counts as unquoted and the quote is refused further down. An empty list arrives with
        // `at` already at its end, takes the other branch and is refused as an empty name.
        if (at < list.size() && list[at] == '"') {
            const std::size_t opened = at++;
            for (;;) {
                if (at >= list.size()) {
                    refuse("the quote at character " + std::to_string(opened + 1) +
                           " is not closed");
                }
                if (list[at] == '"') {
                    // A doubled quote stands for one quote in the name, so the pair has to be
                    // looked for before a single quote may close the name: "a ""b""" reads as a
                    // "b", its last quote being the closing one.
                    if (at + 1 < list.size() && list[at + 1] == '"') {
                        name += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                name += list[at++];
            }
            // Without this test the text after a closing quote would pass unseen: in "a"bc the
            // step over the comma below would skip the b and read c as the next name.
            if (at < list.size() && list[at] != ',') {
                refuse("a quoted name must be followed by a comma or the end (character " +
                       std::to_string(at + 1) + ")");
            }
        } else {
            // find gives npos when no comma is left, and min turns that into the end of the list,
            // so the last name needs no case of its own.
            const std::size_t comma = std::min(list.find(',', at), list.size());
            name = list.substr(at, comma - at);
            if (name.find('"') != std::string::npos) {
                refuse("a quote inside a name needs the whole name quoted, as \"a \"\"b\"\"\"");
            }
            at = comma;
        }
        // Covers a,,b, where the empty name is number 2, as well as a quoted "" and an empty list.
        if (name.empty()) {
            refuse("an empty name (name " + std::to_string(names.size() + 1) + ")");
        }
        names.push_back(std::move(name));
        if (at >= list.size()) {
            return names;
        }
        ++at; // the comma
        // The next pass would refuse this too, but as a numbered empty name; caught here, the
        // message names the trailing comma as the cause.
        if (at == list.size()) {
            refuse("an empty name after the last comma");
        }
    }
}

// A subject asked for and where it was asked for: the option, or the file and its line.
struct named_subject {
    std::string name;
    std::string place; // "" for --subjects, else "FILE:LINE"
};

// Joins the names of every --subjects list in order and then those of the file. An empty result
// can only mean that neither option was given, which run_compare takes as all subjects. Repeated
// names are kept here and refused there.
std::vector<named_subject> subjects_asked(const compare_options &options) {
    std::vector<named_subject> asked;
    for (const std::string &list : options.subjects) {
        for (std::string &name : names_of_list(list)) {
            asked.push_back({std::move(name), ""});
        }
    }
    if (options.subjects_file.empty()) {
        return asked;
    }
    // Read whole, but no more than a table may hold: a list of names is never larger.
    const auto unreadable = [&](const std::string &why) {
        return failure(failure_kind::bad_input, std::vector<problem>{{options.subjects_file, why}});
    };
    // Binary mode keeps the bytes unchanged on every platform, so the CR of a CR LF line end
    // reaches the line loop, which removes it.
    std::ifstream in(options.subjects_file, std::ios::binary);
    if (!in) {
        throw unreadable(std::string("cannot be read: ") + std::strerror(errno));
    }
    std::string text;
    constexpr std::size_t CHUNK = 1 << 16;
    // Grows the text by a chunk, reads into the new part and cuts it back to the bytes that gcount
    // says arrived, so no filler stays at the end. The size test bounds the memory: the text can
    // pass MAX_FILE_BYTES by one chunk at most, without the file's size being asked beforehand.
    while (in && text.size() <= MAX_FILE_BYTES) {
        const std::size_t had = text.size();
        text.resize(had + CHUNK);
        in.read(text.data() + had, static_cast<std::streamsize>(CHUNK));
        text.resize(had + static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end of the file sets eofbit together with failbit, which is the normal way out
    // of the loop. A bad stream, or a stop below the limit without eof, means that the reading
    // broke off. Text over the limit gets past the second test and is refused below with a message
    // of its own.
    if (in.bad() || (!in.eof() && text.size() <= MAX_FILE_BYTES)) {
        throw unreadable("cannot be read to its end");
    }
    if (text.size() > MAX_FILE_BYTES) {
        throw unreadable("larger than " + std::to_string(MAX_FILE_BYTES >> 20) +
                         " MB: not a list of subject names");
    }
    std::size_t start = 0;
    // Testing start against the size keeps a final line end from adding an empty line: for S01 and
    // S02, each with its LF, start goes 0, 4, 8 and the loop ends. number counts blank lines as
    // well, so the FILE:LINE of a later failure agrees with what an editor shows.
    for (std::size_t number = 1; start < text.size(); ++number) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // One CR is dropped and nothing else is trimmed. Blanks at the ends of a line therefore
        // belong to the name, and a line of spaces alone is a name, not a blank line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() > MAX_LINE_BYTES) {
            throw failure(failure_kind::bad_input,
                          std::vector<problem>{
                              {options.subjects_file + ":" + std::to_string(number),
                               "a line longer than " + std::to_string(MAX_LINE_BYTES) + " bytes"}});
        }
        if (!line.empty()) {
            asked.push_back({line, options.subjects_file + ":" + std::to_string(number)});
        }
    }
    // Reached only when a file was given. Names from --subjects are enough by themselves, so a
    // file without names is accepted beside them.
    if (asked.empty()) {
        throw failure(failure_kind::bad_input,
                      std::vector<problem>{{options.subjects_file, "names no subject"}});
    }
    return asked;
}

// "1 subject", "5 subjects".
std::string subject_count(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " subject" : " subjects");
}

// A problem with a subject asked for, at the place it was asked.
failure asked_subject_failure(failure_kind kind, const named_subject &asked,
                              const std::string &message) {
    if (asked.place.empty()) {
        return failure(kind, message);
    }
    return failure(kind, std::vector<problem>{{asked.place, message}});
}

// Every argument reads as a number: the Z test's form, whatever their count.
bool all_numbers(const std::vector<std::string> &arguments) {
    double value = 0;
    // value is only a place for read_number to write to; the answer used is whether each text
    // could be read. An empty list gives true, which finish_compare_options would refuse as 0
    // numbers.
    return std::all_of(arguments.begin(), arguments.end(),
                       [&](const std::string &text) { return read_number(text, value); });
}

} // namespace

// The options keep references into `options`, which must therefore outlive the parse. The checks
// attached here look at one value at a time; rules that join several options wait for
// finish_compare_options.
void add_compare_options(CLI::App &command, compare_options &options) {
    CLI::App *compare = &command;
    compare->footer(COMPARE_DESCRIPTION);
    compare->add_option("ARGUMENT", options.arguments, "F1 SE1 F2 SE2, or input files")->required();
    // A CLI11 option bound to a vector would by default go on taking the arguments after it, so
    // --subjects S01 a.csv would swallow the file name. With extra arguments off, each --subjects
    // takes one list and a repeated option adds another.
    compare
        ->add_option("--subjects", options.subjects,
                     "Compare these subjects, in this order (default all): a comma-separated list, "
                     "a name with a comma in double quotes (\"Smith, J.\",S02); may be repeated")
        ->allow_extra_args(false)
        ->option_text("LIST");
    compare
        ->add_option("--subjects-file", options.subjects_file,
                     "Compare the subjects named in this file, one name per line (after those "
                     "of --subjects)")
        ->option_text("FILE");
    compare
        ->add_option("--level", options.level,
                     "Coverage of the likelihood intervals of the fractions, their ratio and "
                     "difference, from 0.5 to 0.9999 (default 0.95)")
        ->check(real_check(LEVEL_RANGE));
    add_format_option(*compare, options.format, COMPARE_FORMATS,
                      "Format of -o FILE or of standard output (default text)",
                      &options.format_given);
    compare
        ->add_option_function<std::string>(
            "--delimiter",
            [&options](const std::string &name) { delimiter_from_name(name, options.delimiter); },
            "Field separator of the input tables: auto (default), comma, tab or semicolon")
        ->check(delimiter_check())
        ->option_text("auto|comma|tab|semicolon");
    add_outputs_option(*compare, options.output_given,
                       "Write --format to FILE, or FORMAT to FILE (- standard output; repeat for "
                       "several formats from one run); replaced only when everything succeeded");
    compare
        ->add_option("--report", options.report_file,
                     "Also write a self-contained HTML report of the comparison, with each "
                     "subject's analysis and plots, to this file")
        ->check(report_file_check())
        ->option_text("FILE.html");
    compare
        ->add_option("--simulations", options.simulations,
                     "Parametric-bootstrap draws calibrating each likelihood-ratio test (default " +
                         std::to_string(inference::DEFAULT_CALIBRATION_SIMULATIONS) +
                         "; 0: chi-square p-values only)")
        ->check(CLI::Range(0, 1000000));
    // The seed is held in 64 bits but limited to the 32-bit range here, so the cast to int32_t in
    // run_compare cannot change it: 3000000000 is refused instead of wrapping to another seed.
    compare
        ->add_option("--seed", options.seed,
                     "Seed of the calibration draws, a 32-bit integer (default " +
                         std::to_string(inference::DEFAULT_CALIBRATION_SEED) + ")")
        ->check(CLI::Range(static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min()),
                           static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max())));
    compare
        ->add_option("--threads", options.threads,
                     "Calibration draws run at once (default: the number of processors)")
        ->check(CLI::Range(1, MAX_THREADS));
    compare
        ->add_option("--measure", options.measure_name,
                     "The share compared: fraction (the mutant fraction, default), expansion, "
                     "contraction (the expansion or contraction fraction) or lineage (the mutant "
                     "fraction of one lineage, see --lineage)")
        ->check(CLI::IsMember({"fraction", "expansion", "contraction", "lineage"}))
        ->option_text("fraction|expansion|contraction|lineage");
    compare
        ->add_option("--lineage", options.lineage,
                     "With --measure lineage: the lineage of the larger or the smaller progenitor "
                     "(the only one of a homozygous subject either way)")
        ->check(CLI::IsMember({"larger", "smaller"}))
        ->option_text("larger|smaller");
    add_spectrum_options(*compare, options.spectrum);
}

void finish_compare_options(compare_options &options) {
    options.outputs = split_outputs(options.output_given, options.format, options.format_given,
                                    COMPARE_FORMATS, options.output_file);
    // The two options need each other. Without this test a missing --lineage would leave
    // run_compare comparing an empty text with "larger", and it would quietly take the smaller
    // progenitor's lineage.
    if (options.measure_name == "lineage" && options.lineage.empty()) {
        throw failure(failure_kind::usage,
                      "--measure lineage needs --lineage larger or --lineage smaller");
    }
    if (options.measure_name != "lineage" && !options.lineage.empty()) {
        throw failure(failure_kind::usage, "--lineage needs --measure lineage");
    }
    // nullopt stands for the default measure, and it is what makes run_compare leave its share
    // function empty. The option's check admits four names only, so the last arm is "fraction".
    options.measure = options.measure_name == "expansion"
                          ? std::optional(inference::spectrum_measure::expansion_fraction)
                      : options.measure_name == "contraction"
                          ? std::optional(inference::spectrum_measure::contraction_fraction)
                      : options.measure_name == "lineage"
                          ? std::optional(inference::spectrum_measure::lineage_fraction)
                          : std::nullopt;
    // Five numbers are refused here instead of being looked for as five files. One argument that
    // is not a number is enough to make all_numbers false and leave the choice to the files' form.
    if (all_numbers(options.arguments) && options.arguments.size() != 4) {
        throw failure(failure_kind::usage,
                      "the numbers' form takes exactly four: F1 SE1 F2 SE2 (fraction 1, its "
                      "standard error, fraction 2, its standard error); " +
                          std::to_string(options.arguments.size()) +
                          (options.arguments.size() == 1 ? " number was" : " numbers were") +
                          " given (a table file named like a number is given as ./NAME)");
    }
    options.numbers = options.arguments.size() == 4;
    // The first argument that does not read as a number clears numbers, which also ends the loop.
    // Three numbers and a file thus end in the files' form with values partly filled, so values
    // may be read only while numbers is true.
    for (std::size_t i = 0; options.numbers && i < 4; ++i) {
        options.numbers = read_number(options.arguments[i], options.values[i]);
    }
    if (!options.numbers) {
        return;
    }
    // The first case that applies is the one reported. run_compare returns from the numbers' form
    // before it looks at subjects, measure or report, so without these refusals such options would
    // be ignored without a word.
    const char *refused = nullptr;
    if (!options.subjects.empty() || !options.subjects_file.empty()) {
        refused = "--subjects and --subjects-file need table files, not four numbers";
    } else if (options.measure) {
        refused = "--measure needs table files, not four numbers";
    } else if (!options.report_file.empty()) {
        refused = "--report needs table files, not four numbers";
    } else if (options.values[1] < 0 || options.values[3] < 0) {
        refused = "a standard error cannot be negative";
    } else if (options.values[1] == 0 && options.values[3] == 0) {
        // With both errors at 0 the divisor sqrt(SE1^2 + SE2^2) is 0. One of them may be 0, since
        // 0 and 0.003 still give a divisor of 0.003.
        refused = "both standard errors are 0: Z is not defined";
    }
    if (refused != nullptr) {
        throw failure(failure_kind::usage, refused);
    }
}

// Needs options that finish_compare_options has completed: in the numbers' form the arguments are
// values, not paths, and must not be listed as inputs.
command_files compare_files(const compare_options &options) {
    std::vector<std::string> inputs =
        options.numbers ? std::vector<std::string>{} : options.arguments;
    if (!options.subjects_file.empty()) {
        inputs.push_back(options.subjects_file);
    }
    command_files files{{}, std::move(inputs)};
    add_output_files(files, outputs_or(options.outputs, options.format, options.output_file));
    // The entry is added even when --report was not given, with an empty path, so whoever reads
    // the list has to allow for that.
    files.outputs.emplace_back("--report", options.report_file);
    return files;
}

command_result run_compare(const compare_options &options, const command_context &context) {
    const std::vector<format_output> outputs =
        outputs_or(options.outputs, options.format, options.output_file);
    if (options.numbers) {
        // The values stand in the order typed, F1 SE1 F2 SE2, while the function takes both
        // fractions first and then both errors; all are doubles, so the compiler would not notice
        // a swap. By the help's formula its example 0.0162 0.0047 0.0047 0.0030 has a difference
        // of 0.0115 over about 0.00558, a Z near -2.06.
        const auto [f1, se1, f2, se2] = options.values;
        const z_comparison z = compare_two_frequencies_scaled(f1, f2, se1, se2);
        command_result written;
        for (const format_output &output : outputs) {
            written.outputs.push_back(
                command_output{output.path, format_z_comparison(z, options.values, output.format)});
        }
        return written;
    }

    read_options reading;
    reading.delimiter = options.delimiter;
    const table_input input = read_table_files(options.arguments, reading);
    // compare shows the readers' lines after "mutfreq: ", as its other messages.
    const auto note_warnings = [&] {
        for (const input_problem &warning : input.warnings) {
            context.note(program_note(format_warning(warning)));
        }
    };
    if (!input.problems.empty()) {
        note_warnings();
        std::vector<problem> problems;
        for (const input_problem &found : input.problems) {
            problems.push_back(program_note(format_problem(found)));
        }
        throw failure(failure_kind::bad_input, std::move(problems));
    }

    std::vector<data_set> chosen;
    // The names are read only after the tables were accepted, so a fault in a table is reported
    // ahead of one in --subjects or in the names file.
    const std::vector<named_subject> asked = subjects_asked(options);
    if (asked.empty()) {
        chosen = input.subjects;
    }
    for (std::size_t i = 0; i < asked.size(); ++i) {
        // Looks back over the names before this one, so the second of a pair is reported, at its
        // own place. Names from the option and from the file are held against each other too: a
        // repeat within --subjects is a usage failure, one completed by a line of the file is bad
        // input.
        for (std::size_t j = 0; j < i; ++j) {
            if (asked[j].name == asked[i].name) {
                throw asked_subject_failure(
                    asked[i].place.empty() ? failure_kind::usage : failure_kind::bad_input,
                    asked[i],
                    (asked[i].place.empty() ? "--subjects names " : "names ") +
                        escape_tsv(asked[i].name) + " twice");
            }
        }
        const auto found =
            std::find_if(input.subjects.begin(), input.subjects.end(),
                         [&](const data_set &subject) { return subject.subject == asked[i].name; });
        if (found == input.subjects.end()) {
            throw asked_subject_failure(failure_kind::bad_input, asked[i],
                                        "no subject " + escape_tsv(asked[i].name) +
                                            " in the input (" +
                                            subject_count(input.subjects.size()) + ")");
        }
        // chosen keeps the order asked, and the names given to the writers are taken from it in
        // that order.
        chosen.push_back(*found);
    }
    // When subjects were asked for, a shortfall can only be a single one, because an empty request
    // means all subjects and a name not found has already thrown; hence "was named" in the
    // singular.
    if (chosen.size() < 2) {
        throw failure(failure_kind::bad_input,
                      asked.empty() ? "compare needs at least 2 subjects, and the input has " +
                                          subject_count(input.subjects.size())
                                    : "compare needs at least 2 subjects, and " +
                                          std::to_string(chosen.size()) + " of the input's " +
                                          subject_count(input.subjects.size()) + " was named");
    }

    // Each model is built only to learn whether it can be, and is then dropped. Trying them first
    // lets the failure name the subject before any calibration draw is made.
    for (const data_set &subject : chosen) {
        std::string problem;
        if (!inference::make_subject_model(subject, problem)) {
            throw failure(failure_kind::bad_input,
                          "subject " + escape_tsv(subject.subject) + ": " + problem);
        }
    }
    // Stays empty for the mutant fraction. For another measure it gives compare_fractions the
    // model and the ratio of one subject, or nullopt with `error` handed through to
    // spectrum_ratio. The test for "larger" is simply false for expansion and contraction, where
    // lineage is empty.
    inference::share_of_subject share;
    if (options.measure) {
        share = [&options](const data_set &subject,
                           std::string &error) -> std::optional<inference::compared_share> {
            std::optional<inference::measured_ratio> made = inference::spectrum_ratio(
                subject, options.spectrum, *options.measure, options.lineage == "larger", error);
            if (!made) {
                return std::nullopt;
            }
            return inference::compared_share{std::move(made->model), std::move(made->ratio)};
        };
    }
    inference::calibration_settings calibration;
    calibration.simulations = options.simulations;
    calibration.seed = static_cast<std::int32_t>(options.seed);
    calibration.threads = options.threads;
    // The draws report their progress to a bar that draws nothing (compare shows none), so that
    // a front end's progress (the R package's interrupt check) sees them as it sees analyse's.
    progress_bar draws = start_progress(0, false, "calibrating", "draws");
    calibration.on_progress = [&draws](std::size_t finished) { show_progress(draws, finished); };
    const inference::fraction_comparison result =
        inference::compare_fractions(chosen, calibration, share, options.level);
    // on_progress refers to draws, so draws has to live until compare_fractions has returned. The
    // bar is ended before the error is looked at, so it is ended for a failed comparison too.
    end_progress(draws);
    if (!result.error.empty()) {
        throw failure(failure_kind::computation, result.error);
    }
    std::vector<std::string> names;
    for (const data_set &subject : chosen) {
        names.push_back(subject.subject);
    }
    // Gives "expansion fraction" for --measure expansion and "mutant fraction of the larger
    // progenitor's lineage" for --measure lineage --lineage larger. The same words go into the
    // text, the JSON and the report.
    const std::string what =
        !options.measure ? std::string("mutant fraction")
        : options.measure_name == "lineage"
            ? "mutant fraction of the " + options.lineage + " progenitor's lineage"
            : options.measure_name + " fraction";
    const auto comparison_text = [&](output_format format) {
        std::string text = format_fraction_comparison(names, result, format);
        if (options.measure) {
            // Say what was compared: a line above the text, a member of the JSON object; the
            // columns of TSV and CSV stay those of the mutant fraction.
            if (format == output_format::text) {
                text = "measure          " + what + "\n" + text;
            } else if (format == output_format::json && !text.empty()) {
                // Position 1 is just behind the opening brace. The member brings its own comma, so
                // this relies on the object having at least one more member after it. `what` needs
                // no escaping, being made of fixed words and of values that the options' checks
                // admit.
                text.insert(1, "\"measure\":\"" + what + "\",");
            }
        }
        return text;
    };
    command_result written;
    if (!options.report_file.empty()) {
        // The report shows each subject's bootstrap interval beside its likelihood interval, so
        // the subjects are analysed as `analyse` does with its defaults.
        analysis_settings settings{};
        // --seed and --simulations steer the calibration above and do not reach this bootstrap,
        // which takes only the level and the threads from the command line.
        settings.seed = DEFAULT_SEED;
        settings.replicates = DEFAULT_REPLICATES;
        settings.level = options.level;
        settings.threads = options.threads;
        const analysis_outcome analysed = analyse_subjects(chosen, settings, {});
        // One subject that cannot be analysed ends the whole run: although the comparison is
        // already computed, its results are not returned either.
        if (analysed.failure) {
            throw failure(failure_kind::computation, "subject " +
                                                         escape_tsv(analysed.failure->subject) +
                                                         ": " + analysed.failure->message);
        }
        // The provenance records the seed and replicates of the subjects' bootstrap, not those of
        // the calibration draws.
        written.outputs.push_back(command_output{
            options.report_file,
            comparison_report_html(
                chosen, analysed.results, result, settings.level, options.threads,
                make_report_provenance(context.argc, context.argv, settings.seed,
                                       settings.replicates, settings.level, input.files),
                what)});
    }
    note_warnings();
    for (const format_output &output : outputs) {
        written.outputs.push_back(command_output{output.path, comparison_text(output.format)});
    }
    return written;
}

} // namespace mutfreq
