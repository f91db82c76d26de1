/*
 * Implements the analyse command from its options to its finished output texts. Options are
 * declared, then checked together and resolved, then used by the run, which reads or counts the
 * input, analyses the subjects on worker threads and formats each one there. The texts are joined
 * in input order at the end and returned, not written here. Any failure is thrown before that
 * return, so the caller gets the complete set of outputs or none.
 */
#include "commands/analyse_command.hpp"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "analysis/analyse_subjects.hpp"
#include "commands/spectrum_options.hpp"
#include "commands/trace_views.hpp"
#include "inference/likelihood_analysis.hpp"
#include "io/progress.hpp"
#include "output/report_adapter.hpp"
#include "output/well_check_format.hpp"
#include "output/writers.hpp"
#include "report/html_report.hpp"
#include "tables/cell_values.hpp"
#include "tables/table_reader.hpp"

namespace mutfreq {

const char *const ANALYSE_EXAMPLES = R"(Examples:
  mutfreq analyse counts.csv
  mutfreq analyse --format csv --seed 7 --replicates 2000 -o out.csv wide.csv long.tsv
  mutfreq analyse --format json - < counts.tsv
  mutfreq analyse --format classic record.txt     the readable report of the classic program
  mutfreq analyse --report report.html counts.csv   also an HTML report with plots
  mutfreq analyse --output json:r.json --output tsv:r.tsv counts.csv   several formats, one run
  mutfreq analyse --samples sheet.csv --repeat-unit 4 export.txt   count peak tables, then analyse

)";

namespace {

// Shown as the footer of the help. The limits and exit statuses in it are plain text, so a change
// to the code that sets them has to be repeated here by hand.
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

// The output of the chosen format by parts (writers.hpp): before the first subject, one subject,
// after the last.
std::string format_head(output_format format, const analyse_options &options, bool checks) {
    // The same per_allele and checks values must go to the head and to the parts, or the header
    // row and the data rows of a delimited output would have different columns. Classic and text
    // fall through to an empty head, since their output consists of the subject parts alone.
    switch (format) {
    case output_format::tsv:
        return format_delimited_head('\t', options.per_allele, checks);
    case output_format::csv:
        return format_delimited_head(',', options.per_allele, checks);
    case output_format::json:
        return JSON_HEAD;
    case output_format::classic:
    case output_format::text:
        break;
    }
    return "";
}

// Formats one subject on its own, without looking at its neighbours, so that worker threads can
// call it in any order. What depends on the rest of the output comes in as flags: first is used by
// JSON and text, several by the classic format.
std::string format_part(const subject_result &result, output_format format,
                        const analyse_options &options, bool first, bool checks, bool several) {
    switch (format) {
    case output_format::tsv:
        return format_delimited_part(result, '\t', options.per_allele, checks);
    case output_format::csv:
        return format_delimited_part(result, ',', options.per_allele, checks);
    case output_format::json:
        return format_json_part(result, first);
    case output_format::classic:
        return format_classic_part(result, several);
    case output_format::text:
        break;
    }
    return format_text_part(result, first);
}

// JSON alone has something to close: for two subjects its output is the head, the part with first
// true, the part with first false, and this tail.
std::string format_tail(output_format format) {
    return format == output_format::json ? JSON_TAIL : "";
}

// The formats analyse writes, in the order --help names them.
constexpr std::initializer_list<output_format> ANALYSE_FORMATS = {
    output_format::text, output_format::tsv, output_format::csv, output_format::json,
    output_format::classic};

table_input read_analyse_input(const analyse_options &options, counted_plate &plate) {
    return read_count_input(options.files, options.peaks, options.delimiter, options.level, plate);
}

} // namespace

// Reads count tables directly, or, when a sample sheet is named, counts the peak tables and feeds
// the result through the same table reader. The plate is an output filled only in the second case;
// without a sheet it stays as the caller passed it.
table_input read_count_input(const std::vector<std::string> &files, const peak_options &peaks,
                             char delimiter, double level, counted_plate &plate) {
    if (peaks.sheet.empty()) {
        read_options reading;
        reading.delimiter = delimiter;
        return read_table_files(files, reading);
    }
    plate = count_plate(files, peaks, level);
    table_input input;
    for (const std::string &problem : plate.problems) {
        input.problems.push_back(input_problem{"", 0, problem});
    }
    if (!input.problems.empty()) {
        return input;
    }
    // The counts are written out as comma-separated text and parsed again, so they pass the same
    // reader as a table given by the user. The separator given to the formatter and the one given
    // to the reader have to stay the same.
    input =
        read_table_text("<count table>", format_count_table(plate, peaks, ','), read_options{','});
    // The count table is this program's own: runs of a subject that happen to give the same
    // counts are runs, not a row pasted twice, so the reader's warning about those does not apply.
    // The warnings of the sheet and the peak tables are the ones to give.
    input.warnings = plate.input.warnings;
    // The assignment from the reader replaced the whole input, file list included. The list is put
    // back because the report's provenance is made from it, and should name the files given rather
    // than the internal count table.
    input.files = plate.input.files;
    return input;
}

// CLI11 keeps references to the fields of options and writes to them during parsing, so the object
// must outlive the parse and must not move. The checks attached here look at one value at a time;
// rules that involve several options are left to finish_analyse_options.
void add_analyse_options(CLI::App &command, analyse_options &options) {
    CLI::App *analyse = &command;
    analyse->footer(ANALYSE_DESCRIPTION);
    analyse->add_option("FILE", options.files, "Input files; - is standard input")->required();
    analyse
        ->add_option("--seed", options.seed_given,
                     "Seed of the bootstrap, a 32-bit integer; the same as a clock reading of the "
                     "classic program (default " +
                         std::to_string(DEFAULT_SEED) + ")")
        ->check(CLI::Range(static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min()),
                           static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max())));
    analyse
        ->add_option("--replicates", options.replicates,
                     "Bootstrap replicates (default " + std::to_string(DEFAULT_REPLICATES) + ")")
        ->check(CLI::Range(1, MAX_REPLICATES));
    add_format_option(*analyse, options.format, ANALYSE_FORMATS,
                      "Format of -o FILE or of standard output (default text)",
                      &options.format_given);
    analyse->add_flag("--alleles", options.per_allele,
                      "tsv, csv: one row per subject and allele instead of one per subject");
    analyse
        ->add_option("--delimiter", options.delimiter_name,
                     "Field separator of the input: auto (default), comma, tab or semicolon (with "
                     "decimal commas)")
        ->check(delimiter_check())
        ->option_text("auto|comma|tab|semicolon");
    add_outputs_option(*analyse, options.output_given,
                       "Write --format to FILE, or FORMAT to FILE (- standard output; repeat for "
                       "several formats from one run); replaced only when everything succeeded");
    analyse
        ->add_option("--report", options.report_file,
                     "Also write a self-contained HTML report with plots to this file (replaced "
                     "only when everything succeeded)")
        ->check(report_file_check())
        ->option_text("FILE.html");
    // The help text takes the default from options.threads at this moment, so the caller has to
    // set the processor count before adding the options.
    analyse
        ->add_option("--threads", options.threads,
                     "Subjects analysed at once (default: the number of processors, " +
                         std::to_string(options.threads) + ")")
        ->check(CLI::Range(1, MAX_THREADS));
    analyse->add_flag("-q,--quiet", options.quiet, "No progress bar and no notes on stderr");
    analyse
        ->add_option("--level", options.level,
                     "Coverage of every interval, the likelihood and the bootstrap ones (default "
                     "0.95)")
        ->check(real_check(LEVEL_RANGE));
    add_spectrum_options(*analyse, options.spectrum, false);
    analyse->add_option("--samples", options.peaks.sheet,
                        "The sample sheet: FILE... are peak tables, counted first");
    add_peak_options(analyse, options.peaks);
}

// Call once after parsing and before analyse_files or run_analyse, which read the fields resolved
// here. A combination of options that cannot work is thrown as a usage failure, before any input
// is read.
void finish_analyse_options(analyse_options &options) {
    // The range check on --seed has already kept the parsed value within 32 bits, so the cast does
    // not change it.
    options.seed = static_cast<std::int32_t>(options.seed_given);
    delimiter_from_name(options.delimiter_name, options.delimiter);
    options.outputs = split_outputs(options.output_given, options.format, options.format_given,
                                    ANALYSE_FORMATS, options.output_file);
    for (const format_output &output : options.outputs) {
        // Each output has to be delimited, not just one of them: --alleles with tsv and json
        // together is refused, because the JSON form has no per-allele variant to write.
        if (options.per_allele && output.format != output_format::tsv &&
            output.format != output_format::csv) {
            throw failure(failure_kind::usage, options.outputs.size() > 1
                                                   ? "--alleles needs every output in tsv or csv"
                                                   : "--alleles needs --format tsv or csv");
        }
        // The classic report is made by the classic solver alone, without the likelihood
        // analysis every other format shows.
        if (output.format == output_format::classic && options.outputs.size() > 1) {
            throw failure(failure_kind::usage,
                          "the classic format is written alone, not beside other formats");
        }
    }
    // Comes after the delimiter name has been resolved, because the peak options are completed
    // with that delimiter.
    finish_optional_peak_options(options.peaks, options.delimiter);
    // One --repeat-unit: the ladder of the peak tables and the spectrum's changes in repeats.
    if (options.peaks.calling.repeat_unit > 0) {
        options.spectrum.repeat_unit = options.peaks.calling.repeat_unit;
    }
}

// Names what the command will read and write. The outputs come from the same outputs_or call, with
// the same arguments, as in run_analyse; the two must stay alike, or the files named here would
// differ from the files produced.
command_files analyse_files(const analyse_options &options) {
    command_files files{{}, options.files};
    add_output_files(files, outputs_or(options.outputs, options.format, options.output_file));
    files.outputs.emplace_back("--report", options.report_file);
    // The sheet is not among the FILE arguments but is read as well, so it has to be listed as an
    // input.
    if (!options.peaks.sheet.empty()) {
        files.inputs.push_back(options.peaks.sheet);
    }
    return files;
}

// Expects options that went through finish_analyse_options. Reading, analysis, formatting and
// report follow in that order, and the result holds finished texts paired with their paths.
command_result run_analyse(const analyse_options &options, const command_context &context) {
    counted_plate plate;
    const table_input input = read_analyse_input(options, plate);
    // Warnings go out before the problems are looked at, so a refused input still shows both.
    for (const input_problem &warning : input.warnings) {
        context.note(problem{"", format_warning(warning)});
    }
    if (!input.problems.empty()) {
        // The problems are gathered into a single failure, so a table with three bad rows reports
        // the three at once instead of one per attempt.
        std::vector<problem> problems;
        for (const input_problem &found : input.problems) {
            problems.push_back(problem{"", format_problem(found)});
        }
        throw failure(failure_kind::bad_input, std::move(problems));
    }
    if (input.subjects.empty()) {
        throw failure(failure_kind::bad_input, "no subject in the input");
    }

    analysis_settings settings;
    settings.seed = options.seed;
    settings.replicates = options.replicates;
    settings.threads = options.threads;
    const std::vector<format_output> outputs =
        outputs_or(options.outputs, options.format, options.output_file);
    // Looking at the first output is enough, because finish_analyse_options lets the classic
    // format through only when it is the single output.
    settings.classic_report = outputs.front().format == output_format::classic;
    settings.level = options.level;
    settings.spectrum = options.spectrum;
    settings.report = !options.report_file.empty();

    // The per-well checks of each subject whose counts were called from peak tables.
    std::vector<const well_check_summary *> checks_of(input.subjects.size(), nullptr);
    bool any_checks = false;
    // Subjects are matched by name, not by position, as the input was parsed anew from the count
    // table. calls.subjects and checks share their index. The stored pointers lead into plate,
    // which therefore must not be changed until the analysis is over.
    if (!options.peaks.sheet.empty()) {
        for (std::size_t i = 0; i < input.subjects.size(); ++i) {
            for (std::size_t s = 0; s < plate.calls.subjects.size(); ++s) {
                if (plate.calls.subjects[s].name == input.subjects[i].subject) {
                    checks_of[i] = &plate.checks[s];
                    any_checks = true;
                }
            }
        }
    }

    // Each subject is formatted as soon as it is analysed, on its worker thread, and only its text
    // (and its summary for the report) is kept: a subject's whole results are several times its
    // output. The likelihood intervals of the report are at --level, except beside the classic
    // report, which computes none (the report's own are then at the default level).
    const bool report = !options.report_file.empty();
    const double level = settings.classic_report ? DEFAULT_LEVEL : options.level;
    // parts[o][i]: subject i in output o.
    std::vector<std::vector<std::string>> parts(outputs.size(),
                                                std::vector<std::string>(input.subjects.size()));
    // Sized in full before the workers start: each subject writes to its own slot, so no lock is
    // needed and no growth can move the elements under another thread. Without a report the vector
    // stays empty, and keep returns before touching it.
    std::vector<report_subject> reported(report ? input.subjects.size() : 0);
    // Runs on the worker threads, once a subject is analysed. The index is the subject's place in
    // the input, not its place in the order of finishing. The shared variables are captured by
    // reference and, apart from the subject's own slots, may only be read here.
    const auto keep = [&](std::size_t index, const data_set &data, subject_result &&result) {
        if (checks_of[index] != nullptr) {
            result.well_checks = *checks_of[index];
        }
        // first depends on the index, so subject 0 gets the opening form even when it finishes
        // last. any_checks is the same for the whole run: a subject without checks still gets rows
        // that fit the common header.
        for (std::size_t o = 0; o < outputs.size(); ++o) {
            parts[o][index] = format_part(result, outputs[o].format, options, index == 0,
                                          any_checks, input.subjects.size() > 1);
        }
        if (!report) {
            return;
        }
        // In the report the checks' warnings join the subject's own, so that the overview counts
        // them.
        if (result.well_checks) {
            // Done after the outputs have been formatted, so the added findings reach the report
            // alone. Moved above that loop, they would also appear among the subject's own
            // findings in the other formats.
            for (finding &f : well_check_findings(*result.well_checks)) {
                result.findings.push_back(std::move(f));
            }
        }
        // The analysis made the likelihood figures and the profile for the report (beside the
        // classic report too, at the default level).
        reported[index] = make_report_subject(data, &result, result.likelihood.value());
    };
    progress_bar bar = start_progress(input.subjects.size(), !options.quiet);
    const std::optional<subject_failure> failed =
        analyse_subjects_into(input.subjects, settings, keep,
                              [&bar](std::size_t finished) { show_progress(bar, finished); });
    // The bar is ended before the failure test, so that it is closed on the failing path as well.
    end_progress(bar);
    // One failed subject discards the texts of the others: if 1 of 20 fails, the 19 finished ones
    // are dropped with this throw and the message names the one that failed.
    if (failed) {
        throw failure(failure_kind::computation,
                      "subject " + escape_tsv(failed->subject) + ": " + failed->message);
    }
    // Notes from the peak calling wait until the analysis has succeeded, so they do not surround
    // the message of a failed run.
    if (!options.peaks.sheet.empty() && !options.quiet) {
        for (const std::string &note : plate.calls.notes) {
            context.note(program_note("note: " + escape_controls(note)));
        }
        for (const std::string &warning : plate.calls.warnings) {
            context.note(program_note("warning: " + warning));
        }
    }

    if (settings.classic_report && !options.quiet) {
        // The classic report has no place for them, and every format states them.
        context.note(program_note("seed " + std::to_string(options.seed) + ", " +
                                  std::to_string(options.replicates) + " bootstrap replicates"));
    }
    command_result result;
    if (report) {
        // The traces must be filled in before the provenance, whose calling section asks whether
        // there are trace runs and which dye they use. Without a sheet the wells are made from an
        // empty plate and are not passed on: the renderer gets a null pointer.
        report_wells wells = make_report_wells(plate);
        if (!options.peaks.sheet.empty()) {
            wells.traces = make_report_traces(plate, options.files, options.peaks);
        }
        report_provenance provenance = make_report_provenance(
            context.argc, context.argv, options.seed, options.replicates, level, input.files);
        if (!options.peaks.sheet.empty()) {
            provenance.calling =
                report_calling_of(options.peaks, !wells.traces.runs.empty(), wells.traces.dye);
        }
        result.outputs.push_back(
            command_output{options.report_file,
                           render_html_report(reported, std::nullopt, provenance,
                                              options.peaks.sheet.empty() ? nullptr : &wells)});
    }
    // Joins the parts by index, which restores the input order whatever order the threads finished
    // in. Each part is emptied as soon as it is appended, and the joined text is moved into the
    // result, not copied. When there is an HTML report, it stands before these outputs in the
    // list.
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        std::string text = format_head(outputs[o].format, options, any_checks);
        for (std::string &part : parts[o]) {
            text += part;
            part = std::string();
        }
        text += format_tail(outputs[o].format);
        result.outputs.push_back(command_output{outputs[o].path, std::move(text)});
    }
    return result;
}

} // namespace mutfreq
