#include "app/run_command.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "output/well_check_format.hpp"
#include "analysis/analyse_subjects.hpp"
#include "app/command_line.hpp"
#include "output/output_file.hpp"
#include "commands/plan_command.hpp"
#include "output/progress.hpp"
#include "output/report_adapter.hpp"
#include "tables/table_reader.hpp"
#include "output/writers.hpp"
#include "commands/count_command.hpp"
#include "classic/dispatch.hpp"
#include "report/html_report.hpp"

namespace mutfreq {
namespace {

void print_error(const std::string &message) {
    const std::string line = "mutfreq: " + message + "\n";
    std::fputs(line.c_str(), stderr);
}

// The output of the chosen format by parts (writers.hpp): before the first subject, one subject,
// after the last.
std::string format_head(const analyse_options &options, bool checks) {
    switch (options.format) {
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

std::string format_part(const subject_result &result, const analyse_options &options, bool first,
                        bool checks) {
    switch (options.format) {
    case output_format::tsv:
        return format_delimited_part(result, '\t', options.per_allele, checks);
    case output_format::csv:
        return format_delimited_part(result, ',', options.per_allele, checks);
    case output_format::json:
        return format_json_part(result, first);
    case output_format::classic:
        return format_classic_part(result);
    case output_format::text:
        break;
    }
    return format_text_part(result, first);
}

std::string format_tail(const analyse_options &options) {
    return options.format == output_format::json ? JSON_TAIL : "";
}

// The outputs of a run, checked before it starts: a usage error (two names for one file, an
// output naming an input) ends it with exit code 2, a file that cannot be written with 1.
std::optional<int> check_run_outputs(const std::vector<std::pair<std::string, std::string>> &paths,
                                     const std::vector<std::string> &inputs,
                                     std::vector<output_target> &targets) {
    output_check check = check_outputs(paths, inputs);
    if (!check.problem.empty()) {
        print_error(check.problem);
        return check.usage ? EXIT_USAGE : EXIT_BAD_DATA;
    }
    targets = std::move(check.targets);
    return std::nullopt;
}

// The target checked for `path`, or nullptr for standard output ("" or "-").
const output_target *target_of(const std::vector<output_target> &targets, const std::string &path) {
    for (const output_target &target : targets) {
        if (target.path == path) {
            return &target;
        }
    }
    return nullptr;
}

// Commits every output of a successful run: the second file (the report, the wells) if any, then
// the text, each to its file or to standard output. Where any of them fails, no file is changed.
int write_outputs(const std::vector<output_target> &targets, std::string text,
                  const std::string &output_file, std::string report_html,
                  const std::string &report_file) {
    output_transaction outputs;
    std::string problem;
    if (!report_file.empty()) {
        if (const output_target *target = target_of(targets, report_file)) {
            problem = outputs.stage(*target, std::move(report_html));
        } else {
            outputs.stage_stdout(
                std::move(report_html)); // "-": standard output, before the main text
        }
    }
    if (problem.empty()) {
        if (const output_target *target = target_of(targets, output_file)) {
            problem = outputs.stage(*target, std::move(text));
        } else {
            outputs.stage_stdout(std::move(text));
        }
    }
    if (problem.empty()) {
        problem = outputs.commit();
    }
    if (!problem.empty()) {
        print_error(problem);
        return EXIT_BAD_DATA;
    }
    return EXIT_DONE;
}

int run_plan_command(const plan_options &options) {
    std::vector<output_target> targets;
    std::vector<std::string> inputs;
    if (!options.design_file.empty()) {
        inputs.push_back(options.design_file);
    }
    if (const std::optional<int> refused =
            check_run_outputs({{"-o", options.output_file}}, inputs, targets)) {
        return *refused;
    }
    progress_bar bar = start_progress(0, !options.quiet, "", "experiments");
    std::string text;
    const int code = run_plan(
        options,
        [&bar](const std::string &what, std::size_t finished, std::size_t total) {
            bar.label = what;
            bar.total = total;
            show_progress(bar, finished);
        },
        text);
    end_progress(bar);
    return code == EXIT_DONE ? write_outputs(targets, std::move(text), options.output_file, "", "")
                             : code;
}

// Prints each line of `lines` on standard error as it stands.
void print_lines(const std::vector<std::string> &lines) {
    for (const std::string &line : lines) {
        std::fputs((line + "\n").c_str(), stderr);
    }
}

int run_count_command(const count_options &options) {
    std::vector<output_target> targets;
    std::vector<std::string> inputs = options.files;
    if (!options.peaks.sheet.empty()) {
        inputs.push_back(options.peaks.sheet);
    }
    if (const std::optional<int> refused = check_run_outputs(
            {{"-o", options.output_file}, {"--wells-out", options.wells_file}}, inputs, targets)) {
        return *refused;
    }
    const counted_plate plate = count_plate(options.files, options.peaks, DEFAULT_LEVEL);
    if (!plate.problems.empty()) {
        print_lines(plate.problems);
        return EXIT_BAD_DATA;
    }
    if (!options.quiet) {
        for (const std::string &note : plate_notes(plate)) {
            print_error(note);
        }
    }
    // The wells and the count table are committed together: where either cannot be written,
    // neither is.
    return write_outputs(
        targets, format_count_table(plate, options.peaks, options.separator), options.output_file,
        options.wells_file.empty() ? std::string() : format_well_rows(plate, options.separator),
        options.wells_file);
}

// The subjects of the count tables, or of the peak tables counted first (--samples): the count
// table is written and read back, so that the analysis of peak tables is the analysis of their
// count table, figure for figure. `plate` keeps the wells for the checks.
table_input read_analyse_input(const analyse_options &options, counted_plate &plate) {
    if (options.peaks.sheet.empty()) {
        read_options reading;
        reading.delimiter = options.delimiter;
        return read_table_files(options.files, reading);
    }
    plate = count_plate(options.files, options.peaks, options.level);
    table_input input;
    for (const std::string &problem : plate.problems) {
        input.problems.push_back(input_problem{"", 0, problem});
    }
    if (!input.problems.empty()) {
        return input;
    }
    input = read_table_text("<count table>", format_count_table(plate, options.peaks, ','),
                            read_options{','});
    // The count table is this program's own: runs of a subject that happen to give the same
    // counts are runs, not a row pasted twice, so the reader's warning about those does not apply.
    input.warnings.clear();
    input.files = plate.input.files;
    return input;
}

int run_analyse(const analyse_options &options, int argc, const char *const *argv) {
    std::vector<output_target> targets;
    std::vector<std::string> inputs = options.files;
    if (!options.peaks.sheet.empty()) {
        inputs.push_back(options.peaks.sheet);
    }
    if (const std::optional<int> refused = check_run_outputs(
            {{"-o", options.output_file}, {"--report", options.report_file}}, inputs, targets)) {
        return *refused;
    }
    counted_plate plate;
    const table_input input = read_analyse_input(options, plate);
    for (const input_problem &warning : input.warnings) {
        const std::string line = format_warning(warning) + "\n";
        std::fputs(line.c_str(), stderr);
    }
    if (!input.problems.empty()) {
        for (const input_problem &problem : input.problems) {
            const std::string line = format_problem(problem) + "\n";
            std::fputs(line.c_str(), stderr);
        }
        return EXIT_BAD_DATA;
    }
    if (input.subjects.empty()) {
        print_error("no subject in the input");
        return EXIT_BAD_DATA;
    }

    analysis_settings settings;
    settings.seed = options.seed;
    settings.replicates = options.replicates;
    settings.threads = options.threads;
    settings.classic_report = options.format == output_format::classic;
    settings.level = options.level;
    settings.spectrum = options.spectrum;

    // The per-well checks of each subject whose counts were called from peak tables.
    std::vector<const well_check_summary *> checks_of(input.subjects.size(), nullptr);
    bool any_checks = false;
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
    std::vector<std::string> parts(input.subjects.size());
    std::vector<report_subject> reported(report ? input.subjects.size() : 0);
    const auto keep = [&](std::size_t index, const data_set &data, subject_result &&result) {
        if (checks_of[index] != nullptr) {
            result.well_checks = *checks_of[index];
        }
        parts[index] = format_part(result, options, index == 0, any_checks);
        if (!report) {
            return;
        }
        // In the report the checks' warnings join the subject's own, so that the overview counts
        // them.
        if (result.well_checks) {
            for (const std::string &warning : well_check_warnings(*result.well_checks)) {
                result.warnings.push_back(warning);
            }
        }
        reported[index] = make_report_subject(
            data, &result,
            result.likelihood ? *result.likelihood : inference::analyse_likelihood(data, level));
    };
    progress_bar bar = start_progress(input.subjects.size(), !options.quiet);
    const std::optional<subject_failure> failure =
        analyse_subjects_into(input.subjects, settings, keep,
                              [&bar](std::size_t finished) { show_progress(bar, finished); });
    end_progress(bar);
    if (failure) {
        print_error("subject " + escape_tsv(failure->subject) + ": " + failure->message);
        return EXIT_BAD_DATA;
    }
    if (!options.peaks.sheet.empty() && !options.quiet) {
        for (const std::string &note : plate.calls.notes) {
            print_error("note: " + note);
        }
    }

    std::string text = format_head(options, any_checks);
    for (std::string &part : parts) {
        text += part;
        part = std::string();
    }
    text += format_tail(options);
    if (options.format == output_format::classic && !options.quiet) {
        // The classic report has no place for them, and every format states them.
        print_error("seed " + std::to_string(options.seed) + ", " +
                    std::to_string(options.replicates) + " bootstrap replicates");
    }
    std::string html;
    if (report) {
        const report_wells wells = make_report_wells(plate);
        html = render_html_report(reported, std::nullopt,
                                  make_report_provenance(argc, argv, options.seed,
                                                         options.replicates, level, input.files),
                                  options.peaks.sheet.empty() ? nullptr : &wells);
    }
    return write_outputs(targets, std::move(text), options.output_file, std::move(html),
                         options.report_file);
}

int run_compare_command(const compare_options &options, int argc, const char *const *argv) {
    std::vector<output_target> targets;
    if (const std::optional<int> refused = check_run_outputs(
            {{"-o", options.output_file}, {"--report", options.report_file}},
            options.numbers ? std::vector<std::string>{} : options.arguments, targets)) {
        return *refused;
    }
    const compare_outcome outcome = run_compare(options, argc, argv);
    for (const std::string &message : outcome.messages) {
        print_error(message);
    }
    if (outcome.exit_code != EXIT_DONE) {
        return outcome.exit_code;
    }
    return write_outputs(targets, outcome.text, options.output_file, outcome.report_html,
                         options.report_file);
}

} // namespace

int run_command_line(int argc, const char *const *argv) {
    if (argc <= 1) {
        return run_program();
    }
    const unsigned processors = std::thread::hardware_concurrency();
    const parsed_command command =
        parse_command_line(argc, argv, processors == 0 ? 1 : static_cast<int>(processors));
    switch (command.kind) {
    case command_kind::classic:
        return run_program();
    case command_kind::analyse:
        return run_analyse(command.options, argc, argv);
    case command_kind::compare:
        return run_compare_command(command.compare, argc, argv);
    case command_kind::plan:
        return run_plan_command(command.plan);
    case command_kind::count:
        return run_count_command(command.count);
    case command_kind::finished:
        break;
    }
    std::fputs(command.out_text.c_str(), stdout);
    std::fputs(command.err_text.c_str(), stderr);
    return command.exit_code;
}

} // namespace mutfreq
