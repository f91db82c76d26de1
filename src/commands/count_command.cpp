/*
 * Calls alleles from peak tables and turns the calls into the count table, the table of wells, the
 * notes and the report's data. The finish_ functions come after the parse and before count_plate,
 * which reads, calls and checks the wells and returns a counted_plate that the formatting
 * functions only read. A plate with problems comes back early with its later parts unfilled, so
 * callers look at problems first, as run_count does. The parts are tied by index: a well points to
 * its sheet row and its subject, a called peak to its peak row, and checks runs parallel to
 * calls.subjects.
 */
#include "commands/count_command.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "calling/well_checks.hpp"
#include "commands/command_options.hpp"
#include "commands/peaks_command.hpp"
#include "inference/likelihood_analysis.hpp"
#include "output/well_check_format.hpp"
#include "output/writers.hpp"
#include "tables/cell_values.hpp"
#include "tables/dye_names.hpp"

namespace mutfreq {

const char *const COUNT_EXAMPLES = R"(Examples:
  mutfreq count --samples sheet.csv --marker D5S1 --repeat-unit 4 export.txt > counts.csv
  mutfreq count --samples sheet.csv --bin-width 1 --wells-out wells.csv peaks.csv
  mutfreq analyse --samples sheet.csv --marker D5S1 --repeat-unit 4 --report r.html export.txt

)";

namespace {

const char *const COUNT_DESCRIPTION =
    R"(Calls the alleles of every well from peak tables and writes the count table that 'mutfreq
analyse' reads: one row per subject and run, one column per allele.
Peak tables: the sizing software's export (tab-separated; columns such as Sample File Name, Marker,
Dye/Sample Peak, Size, Height; size-standard rows, marked '*', are skipped), a free sizing tool's CSV
export (Sample Filename, Dye Color, "Dye, Sample Peak", Size, Height) or a plain table
sample,size,height. Heights are needed unless --no-heights is given. Sample sheet: sample, subject,
run, ge (0 for a blank well), optionally progenitors, position (A1..P24) and plate.
Calling: peaks below --min-height are dropped; with --repeat-unit, a peak one or two repeats below
a taller peak of its well, inside the stutter range estimated from the wells holding one allele
(at most --max-stutter-ratio), is stutter and dropped; then peaks below --min-relative-height of
the tallest peak of their well are dropped (with --bin-width this alone removes stutter). Sizes
are binned per subject at whole repeats from its progenitors as measured in each run
(--repeat-unit) or by clustering (--bin-width). Notes and warnings go to stderr.
Exit status: 0 done, 1 input refused (nothing written), 2 usage error.
)";

std::string decimal(double value) {
    return shortest_decimal(value);
}

std::string yes_no(bool value) {
    return value ? "yes" : "no";
}

// The options of the calling as a command line would give them, for the table's '#' lines.
std::string options_text(const peak_options &options) {
    const calling_options &c = options.calling;
    std::string text;
    if (!options.marker.empty()) {
        // The marker is free text from the command line and ends up in a '#' line; unescaped, a
        // line end in it would carry the rest out of the comment and into the table.
        text += "--marker " + escape_controls(options.marker) + " ";
    }
    if (options.dye != 0) {
        text += std::string("--dye ") + options.dye + " ";
    }
    // Writes the tolerance that takes effect, not only one that was typed. With --repeat-unit 4
    // and the default of a quarter repeat that the help names, the line reads --tolerance 1.
    if (c.repeat_unit > 0) {
        text += "--repeat-unit " + decimal(c.repeat_unit) + " --tolerance " +
                decimal(c.tolerance > 0 ? c.tolerance : DEFAULT_TOLERANCE_REPEATS * c.repeat_unit) +
                " ";
    } else {
        text += "--bin-width " + decimal(c.bin_width) + " ";
    }
    // The default share depends on whether the bins come from repeats or from clustering, so it is
    // asked of min_relative_height_of and not read from the member.
    text += "--min-height " + decimal(c.min_height) + " --min-relative-height " +
            decimal(min_relative_height_of(c));
    if (c.repeat_unit > 0) {
        text += " --max-stutter-ratio " + decimal(c.max_stutter_ratio);
    }
    if (c.keep_off_ladder) {
        text += " --keep-off-ladder";
    }
    if (options.require_all) {
        text += " --require-all";
    }
    // The options of trace files, where they differ from their defaults.
    const traces::trace_options &t = options.traces;
    if (!t.size_standard.empty()) {
        text += " --size-standard " + escape_controls(t.size_standard);
    }
    if (t.sizing == traces::sizing_method::cubic) {
        text += " --sizing cubic";
    }
    if (t.channels != traces::channel_choice::preferred) {
        text +=
            t.channels == traces::channel_choice::raw ? " --channels raw" : " --channels processed";
    }
    if (t.threshold != traces::DEFAULT_PEAK_THRESHOLD) {
        text += " --peak-threshold " + decimal(t.threshold);
    }
    if (options.no_heights) {
        text += " --no-heights";
    }
    return text;
}

} // namespace

// Collects the calling's settings as values for the report, with the same defaults filled in as
// options_text writes, so that the report and the count table tell of the same calling.
report_calling report_calling_of(const peak_options &options, bool traces,
                                 const std::string &trace_dye) {
    const calling_options &c = options.calling;
    report_calling out;
    out.traces = traces;
    // trace_dye counts only for traces and only when it is not empty; otherwise the name typed for
    // --dye is used, which may itself be empty.
    out.dye = traces && !trace_dye.empty() ? trace_dye : options.dye_name;
    out.repeat_unit = c.repeat_unit;
    // A tolerance of 0 or less counts as not given and is replaced by the default only when there
    // is a repeat unit to derive it from; with --bin-width it is passed on unchanged.
    out.tolerance = c.repeat_unit > 0 && c.tolerance <= 0
                        ? DEFAULT_TOLERANCE_REPEATS * c.repeat_unit
                        : c.tolerance;
    out.bin_width = c.bin_width;
    out.min_height = c.min_height;
    out.min_relative_height = min_relative_height_of(c);
    out.max_stutter_ratio = c.max_stutter_ratio;
    out.keep_off_ladder = c.keep_off_ladder;
    out.size_standard = options.traces.size_standard;
    out.cubic_sizing = options.traces.sizing == traces::sizing_method::cubic;
    out.peak_threshold = options.traces.threshold;
    return out;
}

namespace {

// A field of the count table as the table readers read it back: in double quotes (quotes doubled)
// where it holds the delimiter, a quote or a line end, starts with '#' (which would make its line
// a comment) or has blanks at either end (which an unquoted field loses), for tabs as for commas.
void write_count_row(std::string &out, const std::vector<std::string> &fields, char separator) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string &field = fields[i];
        // The separator joins the set of characters that force quotes, so a comma is quoted in CSV
        // and left bare in TSV. The test for an empty field also guards front and back, which are
        // undefined on an empty string; an empty field is written as nothing between two
        // separators.
        const bool quote =
            field.find_first_of(std::string("\"\r\n") + separator) != std::string::npos ||
            (!field.empty() &&
             (field.front() == '#' || field.front() == ' ' || field.front() == '\t' ||
              field.back() == ' ' || field.back() == '\t'));
        if (i > 0) {
            out += separator;
        }
        if (!quote) {
            out += field;
            continue;
        }
        out += '"';
        // Doubles the quotes inside the field: a "b" is written as "a ""b""", which a CSV reader
        // turns back into the same text.
        for (const char c : field) {
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        }
        out += '"';
    }
    out += '\n';
}

// The reason a peak was dropped, in --wells-out's call column.
const char *fate_text(peak_fate fate) {
    // The switch has no default, so a compiler that checks enums can point out a new peak_fate
    // without a text. The return after it is reached only by a value outside those listed.
    switch (fate) {
    case peak_fate::called:
        return "called";
    case peak_fate::below_height:
        return "below-min-height";
    case peak_fate::stutter:
        return "stutter";
    case peak_fate::below_relative_height:
        return "relative-height";
    case peak_fate::off_ladder:
        return "off-ladder";
    }
    return "";
}

} // namespace

// Declares the options of the calling on any command and leaves --samples out: add_count_options
// makes the sheet required, while finish_optional_peak_options is for a command where it may be
// missing. The parse writes into `o` through references kept here, so `o` has to outlive it.
void add_peak_options(CLI::App *command, peak_options &o) {
    command->add_option("--marker", o.marker,
                        "The marker to call, where the peak tables hold several");
    add_trace_options(command, o.traces);
    command
        ->add_option("--dye", o.dye_name,
                     "The marker's dye: of peak tables where the peaks of several dyes are "
                     "present and no marker column tells them apart; of trace files (default the "
                     "first channel that is not the size standard's): " +
                         dye_names_text())
        ->check([](const std::string &name) {
            // A CLI11 check accepts by returning an empty text and refuses with the text it
            // returns. Only the name is tested here; finish_peak_options looks the letter up again
            // and stores it.
            return dye_letter(name) ? std::string()
                                    : "is not a dye: give one of " + dye_names_text();
        })
        ->type_name("DYE");
    command->add_flag("--no-heights", o.no_heights,
                      "Count peak tables without heights (then no height threshold and no "
                      "stutter rule can be applied)");
    command
        ->add_option("--repeat-unit", o.calling.repeat_unit,
                     "Bin at whole repeats of N bp from each subject's progenitors as measured "
                     "in each run")
        ->check(real_check(BASE_PAIR_RANGE))
        ->type_name("N");
    command
        ->add_option("--bin-width", o.calling.bin_width,
                     "Bin by clustering sizes into bins no wider than W bp")
        ->check(real_check(BASE_PAIR_RANGE))
        ->type_name("W");
    command
        ->add_option("--tolerance", o.calling.tolerance,
                     "With --repeat-unit: bp from a bin within which a peak is its allele "
                     "(default a quarter repeat; less than half a repeat)")
        ->check(real_check(BASE_PAIR_RANGE));
    command
        ->add_option("--min-height", o.calling.min_height,
                     "RFU below which a peak is dropped (default " + decimal(DEFAULT_MIN_HEIGHT) +
                         ")")
        ->check(real_check(HEIGHT_RANGE));
    // The function runs only when the option is given. Its default depends on --repeat-unit or
    // --bin-width, which may come later on the command line, so it cannot be filled in at this
    // point and is left to min_relative_height_of.
    command
        ->add_option_function<double>(
            "--min-relative-height", [&o](double share) { o.calling.min_relative_height = share; },
            "Share of the tallest peak of its well below which a peak is dropped, after stutter "
            "(default " +
                decimal(DEFAULT_MIN_RELATIVE_HEIGHT) + " with --repeat-unit, " +
                decimal(DEFAULT_MIN_RELATIVE_HEIGHT_BY_WIDTH) +
                " with --bin-width, where it alone removes stutter)")
        ->check(real_check(SHARE_RANGE))
        ->type_name("SHARE");
    command
        ->add_option("--max-stutter-ratio", o.calling.max_stutter_ratio,
                     "With --repeat-unit: the most a stutter peak one or two repeats below its "
                     "allele reaches, as a share of its height; the stutter range is estimated "
                     "from the data up to it (default " +
                         decimal(DEFAULT_MAX_STUTTER_RATIO) + ")")
        ->check(real_check(OPEN_UNIT_RANGE))
        ->type_name("SHARE");
    command->add_flag("--keep-off-ladder", o.calling.keep_off_ladder,
                      "Keep a peak off every bin as an allele of its own instead of leaving it "
                      "out");
    command->add_flag("--require-all", o.require_all,
                      "Every sample of the sheet must appear in a peak table");
}

void add_count_options(CLI::App &command, count_options &options) {
    CLI::App *count = &command;
    count->footer(COUNT_DESCRIPTION);
    count->add_option("PEAKS", options.files, "Peak tables; - is standard input")->required();
    count->add_option("--samples", options.peaks.sheet, "The sample sheet")->required();
    add_peak_options(count, options.peaks);
    // This is the separator of the sheet that is read, kept as a name until finish_count_options
    // turns it into a character. The separator of the table written follows from --format.
    count
        ->add_option("--delimiter", options.delimiter_name,
                     "Field separator of the sample sheet: auto (default), comma, tab or "
                     "semicolon (with decimal commas)")
        ->check(delimiter_check())
        ->option_text("auto|comma|tab|semicolon");
    add_format_option(*count, options.format, {output_format::csv, output_format::tsv},
                      "Format of the count table (default csv)");
    count->add_option("-o,--output", options.output_file,
                      "Write the count table to this file (replaced only when everything "
                      "succeeded)");
    count->add_option("--wells-out", options.wells_file,
                      "Also write one row per well and called allele to this file");
    count->add_flag("-q,--quiet", options.quiet, "No notes on stderr");
}

// With a sheet the options are finished as count's are. Without one, an option that acts on peak
// tables alone is refused, since ignoring it would let the user believe it had an effect. The
// stutter ratio counts as given when it differs from its default.
void finish_optional_peak_options(peak_options &options, char delimiter) {
    if (!options.sheet.empty()) {
        finish_peak_options(options);
        options.delimiter = delimiter;
    } else if (options.calling.bin_width > 0 || !options.marker.empty() || options.require_all ||
               options.calling.keep_off_ladder || options.calling.min_relative_height ||
               !options.dye_name.empty() || options.no_heights ||
               options.calling.max_stutter_ratio != DEFAULT_MAX_STUTTER_RATIO) {
        throw failure(failure_kind::usage, "the options of peak tables need --samples SHEET");
    }
}

void finish_peak_options(peak_options &options) {
    check_trace_options(options.traces);
    const bool ladder = options.calling.repeat_unit > 0;
    const bool clusters = options.calling.bin_width > 0;
    // Equal means both given or neither given, so this one test refuses the two cases and leaves
    // exactly one way of binning for everything that follows.
    if (ladder == clusters) {
        throw failure(failure_kind::usage,
                      "give one of --repeat-unit N (bins at whole repeats) and --bin-width W (bins "
                      "by clustering)");
    }
    if (options.calling.tolerance > 0 && !ladder) {
        throw failure(failure_kind::usage, "--tolerance needs --repeat-unit");
    }
    // At half a repeat the windows of neighbouring bins meet: a peak between two alleles would
    // belong to both.
    if (ladder && options.calling.tolerance >= options.calling.repeat_unit / 2) {
        throw failure(failure_kind::usage, "--tolerance " + decimal(options.calling.tolerance) +
                                               " is half a repeat or more (--repeat-unit " +
                                               decimal(options.calling.repeat_unit) +
                                               "): the bins of neighbouring alleles would overlap");
    }
    if (options.calling.max_stutter_ratio != DEFAULT_MAX_STUTTER_RATIO && !ladder) {
        throw failure(failure_kind::usage,
                      "--max-stutter-ratio needs --repeat-unit (stutter is placed by repeats)");
    }
    // The marker is written into the count table's '#' lines, which a line of a count table must
    // hold.
    if (options.marker.size() > MAX_NAME_BYTES) {
        throw failure(failure_kind::usage, "--marker: a name may have at most " +
                                               std::to_string(MAX_NAME_BYTES) + " bytes");
    }
    // 0 stands for no dye, the value that options_text tests for. A name from the command line has
    // already passed the option's check, so value_or matters only to a caller that filled dye_name
    // without it.
    options.dye = options.dye_name.empty() ? 0 : dye_letter(options.dye_name).value_or(0);
}

// separator belongs to the tables written and peaks.delimiter to the sheet read. They are set
// independently, so a sheet with semicolons can lead to a count table with commas.
void finish_count_options(count_options &options) {
    options.separator = format_separator(options.format);
    finish_peak_options(options.peaks);
    delimiter_from_name(options.delimiter_name, options.peaks.delimiter);
}

command_files count_files(const count_options &options) {
    // The first list holds the outputs under the options that name them, with an empty path for
    // one not given; the second holds the inputs, to which the sheet is added because it is read
    // like the peak tables.
    command_files files{{{"-o", options.output_file}, {"--wells-out", options.wells_file}},
                        options.files};
    if (!options.peaks.sheet.empty()) {
        files.inputs.push_back(options.peaks.sheet);
    }
    return files;
}

command_result run_count(const count_options &options, const command_context &context) {
    // The level reaches only the checks of the wells and their intervals. The calls and the counts
    // do not depend on it.
    const counted_plate plate = count_plate(options.files, options.peaks, DEFAULT_LEVEL);
    // Problems end the run before any warning or note is shown and before any output is made.
    if (!plate.problems.empty()) {
        throw failure(failure_kind::bad_input, worded_problems(plate.problems));
    }
    for (const input_problem &warning : plate.input.warnings) {
        context.note(problem{"", format_warning(warning)});
    }
    // --quiet silences all that plate_notes gives, the calling's own warnings and those of the
    // well checks included. The readers' warnings above are shown either way.
    if (!options.quiet) {
        for (const std::string &note : plate_notes(plate)) {
            context.note(program_note(note));
        }
    }
    // The wells and the count table are committed together: where either cannot be written,
    // neither is.
    command_result result;
    if (!options.wells_file.empty()) {
        result.outputs.push_back(
            command_output{options.wells_file, format_well_rows(plate, options.separator)});
    }
    result.outputs.push_back(command_output{
        options.output_file, format_count_table(plate, options.peaks, options.separator)});
    return result;
}

// Works in three stages, reading, calling and checking. The problems of a stage are gathered in
// full before the plate is returned, so the user sees them together, and the next stage starts
// only when there are none.
counted_plate count_plate(const std::vector<std::string> &files, const peak_options &options,
                          double level) {
    counted_plate plate;
    peak_read_options reading;
    reading.marker = options.marker;
    reading.dye = options.dye;
    reading.delimiter = options.delimiter;
    reading.require_all = options.require_all;
    reading.read_trace = make_trace_reader(options.traces, options.dye_name);
    reading.no_heights = options.no_heights;
    plate.input = read_peak_files(options.sheet, files, reading);
    for (const input_problem &problem : plate.input.problems) {
        plate.problems.push_back(format_problem(problem));
    }
    if (!plate.problems.empty()) {
        return plate;
    }
    plate.calls = call_wells(plate.input, options.calling);
    // Put at the front, so that what was left out while reading comes before the notes of the
    // calling.
    if (plate.input.unsized_peaks > 0) {
        plate.calls.notes.insert(plate.calls.notes.begin(),
                                 std::to_string(plate.input.unsized_peaks) +
                                     (plate.input.unsized_peaks == 1
                                          ? " peak without a size (outside the size standard's "
                                            "range) was left out"
                                          : " peaks without a size (outside the size standard's "
                                            "range) were left out"));
    }
    // Goes through the failed samples backwards because each note is inserted at the front. For
    // samples A and B, B goes in first and then A before it, so the notes read A, B, the peaks
    // without a size, and then those of the calling.
    for (auto failed = plate.input.failed_samples.rbegin();
         failed != plate.input.failed_samples.rend(); ++failed) {
        plate.calls.notes.insert(plate.calls.notes.begin(),
                                 "sample " + failed->sample + " was left out: " + failed->reason);
    }
    for (const input_problem &problem : plate.calls.problems) {
        plate.problems.push_back(format_problem(problem));
    }
    if (!plate.problems.empty()) {
        return plate;
    }
    for (const subject_calls &subject : plate.calls.subjects) {
        std::vector<inference::check_well> wells;
        well_check_summary summary;
        summary.level = level;
        // subject.wells holds indices into calls.wells, and a well's sheet_row is one into the
        // sheet; the sample's name is found through both. The two tests are independent, so a
        // blank well with more alleles than the limit is listed as a positive blank and as
        // crowded.
        for (const std::size_t w : subject.wells) {
            const well_call &well = plate.calls.wells[w];
            wells.push_back(inference::check_well{well.group, well.blank, well.alleles});
            const std::string &sample = plate.input.sheet[well.sheet_row].sample;
            if (well.blank && !well.alleles.empty()) {
                summary.positive_blanks.push_back(sample);
            }
            if (static_cast<int>(well.alleles.size()) > inference::MAX_WELL_ALLELES) {
                summary.crowded_samples.push_back(sample);
            }
        }
        // The labels follow the order of subject.groups, the order make_report_wells relies on
        // when it sets runs[run] beside the results of the same index.
        for (const well_group &group : subject.groups) {
            summary.runs.push_back(group.run + ", ge " + decimal(group.ge));
        }
        summary.results =
            inference::check_wells(wells, subject.groups.size(), subject.progenitors, level);
        // One summary is added for each subject, in the order of calls.subjects. make_report_wells
        // and plate_notes take the subject's name by the same index, so no subject may be skipped
        // here.
        plate.checks.push_back(std::move(summary));
    }
    return plate;
}

// Writes '#' lines with the files, their hashes, the options and the notes, then a header and one
// row per subject and group of wells. All the rows share the same allele columns. The plate must
// be free of problems, since the calls are unfilled otherwise.
std::string format_count_table(const counted_plate &plate, const peak_options &options,
                               char separator) {
    std::string out = "# mutfreq count " MUTFREQ_VERSION
                      ": wells in which each allele was called, from peak tables\n";
    // Relies on the sheet being the first entry of input.files; the entries after it are labelled
    // as peak tables.
    for (std::size_t i = 0; i < plate.input.files.size(); ++i) {
        const input_file_info &file = plate.input.files[i];
        out += std::string(i == 0 ? "# sample sheet " : "# peak table ") +
               escape_controls(file.name) + " sha256 " + file.sha256_hex + "\n";
    }
    out += "# options " + options_text(options) + "\n";
    for (const input_problem &warning : plate.input.warnings) {
        out += "# " + format_warning(warning) + "\n";
    }
    for (const std::string &note : plate.calls.notes) {
        out += "# note: " + escape_controls(note) + "\n";
    }
    for (const std::string &warning : plate.calls.warnings) {
        out += "# warning: " + escape_controls(warning) + "\n";
    }

    // The allele columns are the union over the subjects: 150, 154 for one and 154, 158 for
    // another give 150, 154, 158. unique removes only neighbouring repeats, so the sort has to
    // come first.
    std::vector<std::int32_t> sizes;
    for (const subject_calls &subject : plate.calls.subjects) {
        sizes.insert(sizes.end(), subject.alleles.begin(), subject.alleles.end());
    }
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    std::vector<std::string> header = {"subject", "progenitors", "ge", "wells"};
    for (const std::int32_t size : sizes) {
        header.push_back(std::to_string(size));
    }
    write_count_row(out, header, separator);
    for (const subject_calls &subject : plate.calls.subjects) {
        for (std::size_t g = 0; g < subject.groups.size(); ++g) {
            std::vector<std::string> row = {subject.name,
                                            std::to_string(subject.progenitors[0]) + "/" +
                                                std::to_string(subject.progenitors[1]),
                                            decimal(subject.groups[g].ge),
                                            std::to_string(subject.groups[g].wells)};
            for (const std::int32_t size : sizes) {
                // lower_bound needs the subject's alleles in ascending order. It finds the first
                // allele not below size, which may be a larger one, hence the test for equality.
                // An allele that is not among the subject's leaves its cell empty, which keeps it
                // apart from a count of 0. seen is indexed by allele first and by group second.
                const auto at =
                    std::lower_bound(subject.alleles.begin(), subject.alleles.end(), size);
                row.push_back(at != subject.alleles.end() && *at == size
                                  ? std::to_string(subject.seen[static_cast<std::size_t>(
                                        at - subject.alleles.begin())][g])
                                  : "");
            }
            write_count_row(out, row, separator);
        }
    }
    return out;
}

// Writes a row for each allele called in a well, then one for each peak dropped, and a "none" row
// for a well that has neither, so every well of the plate appears at least once.
std::string format_well_rows(const counted_plate &plate, char separator) {
    std::string out;
    write_delimited_row(out,
                        {"sample", "subject", "run", "position", "ge", "blank", "allele", "call",
                         "size", "height", "file", "line"},
                        separator);
    for (const well_call &well : plate.calls.wells) {
        const sheet_row &row = plate.input.sheet[well.sheet_row];
        const subject_calls &subject = plate.calls.subjects[well.subject];
        // The first six of the twelve columns are the same for each row of a well, so they are
        // made once and copied for every row.
        const std::vector<std::string> start = {
            row.sample,      row.subject,
            row.run,         row.position ? position_text(*row.position) : std::string(),
            decimal(row.ge), yes_no(well.blank)};
        // Takes the cells by value and appends the last four columns to that copy, so the caller's
        // row stays as it was. A peak without a height is written as NA, not as 0.
        auto peak_cells = [&](const called_peak &peak, std::vector<std::string> cells) {
            const peak_row &p = plate.input.peaks[peak.peak];
            cells.push_back(decimal(p.size));
            cells.push_back(p.height ? decimal(*p.height) : "NA");
            cells.push_back(escape_controls(plate.input.files[p.file].name));
            cells.push_back(std::to_string(p.line));
            return cells;
        };
        bool any = false;
        for (const std::int32_t allele : well.alleles) {
            // The tallest peak called as the allele stands for it.
            const called_peak *best = nullptr;
            // A missing height counts as 0, and a later peak must be strictly taller to replace
            // the one held. Among equal heights, or with no heights at all, the first peak of the
            // allele therefore stands.
            for (const called_peak &peak : well.peaks) {
                if (peak.allele == allele &&
                    (best == nullptr || plate.input.peaks[peak.peak].height.value_or(0) >
                                            plate.input.peaks[best->peak].height.value_or(0))) {
                    best = &peak;
                }
            }
            const bool progenitor =
                allele == subject.progenitors[0] || allele == subject.progenitors[1];
            std::vector<std::string> cells = start;
            cells.push_back(std::to_string(allele));
            // best is set because each allele of a well has to come from at least one of its
            // peaks; the calling must keep to that. The off-ladder test comes first, so a peak
            // kept under --keep-off-ladder is not labelled as a mutant or a progenitor.
            cells.push_back(best->fate == peak_fate::off_ladder ? "off-ladder-kept"
                            : progenitor                        ? "progenitor"
                                                                : "mutant");
            write_delimited_row(out, peak_cells(*best, cells), separator);
            any = true;
        }
        // Every peak dropped, with its reason.
        for (const called_peak &peak : well.peaks) {
            // Allele 0 marks a peak that was given no allele. A peak kept off the ladder has an
            // allele of its own and stands in the rows above, so by its fate alone it would be
            // listed a second time.
            if (peak.fate != peak_fate::called && peak.allele == 0) {
                std::vector<std::string> cells = start;
                cells.push_back("");
                cells.push_back(fate_text(peak.fate));
                write_delimited_row(out, peak_cells(peak, cells), separator);
                any = true;
            }
        }
        if (!any) {
            std::vector<std::string> cells = start;
            // These six cells complete the six of start to the twelve columns of the header:
            // allele, call, size, height, file and line.
            cells.insert(cells.end(), {"", "none", "", "", "", ""});
            write_delimited_row(out, cells, separator);
        }
    }
    return out;
}

// Reshapes the plate for the report in two passes: the check results of each subject, then a map
// of each plate with a colour and a caption for every well whose position is known.
report_wells make_report_wells(const counted_plate &plate) {
    report_wells wells;
    const auto excess = [](const inference::excess_test &test) {
        return report_excess{test.wells, test.observed, test.expected, test.p};
    };
    for (std::size_t s = 0; s < plate.checks.size(); ++s) {
        const well_check_summary &summary = plate.checks[s];
        const inference::well_check_results &r = summary.results;
        // The values follow the order of the members of report_subject_checks, so a change of that
        // order has to be made here too. A rate without limits gets the widest interval there is,
        // 0 to 1.
        report_subject_checks checks{plate.calls.subjects[s].name,
                                     r.blanks.blank_wells,
                                     r.blanks.with_allele,
                                     r.blanks.rate,
                                     r.blanks.lower.value_or(0),
                                     r.blanks.upper.value_or(1),
                                     summary.level,
                                     {},
                                     inference::MAX_WELL_ALLELES,
                                     summary.crowded_samples,
                                     well_check_warnings(summary)};
        // runs, pairs and crowded_mutants share the index of the run. The pair test is left empty
        // where it cannot be made, while the crowded test is given for each run.
        for (std::size_t run = 0; run < r.pairs.size(); ++run) {
            checks.runs.push_back(report_check_run{
                summary.runs[run],
                r.pair_testable ? std::optional<report_excess>(excess(r.pairs[run])) : std::nullopt,
                excess(r.crowded_mutants[run])});
        }
        // With a single run the totals would only repeat its line, so the "all runs" entry is
        // added from two runs on.
        if (r.pairs.size() > 1) {
            checks.runs.push_back(report_check_run{
                "all runs",
                r.pair_testable ? std::optional<report_excess>(excess(r.pairs_total))
                                : std::nullopt,
                excess(r.crowded_mutants_total)});
        }
        wells.subjects.push_back(std::move(checks));
    }
    // One map per plate of the sheet's plate column (else per run label), in order of first
    // appearance (found by a hash of the label, so that the plates cost time linear in the
    // wells); 384 wells where any position needs it.
    std::vector<report_plate> plates;
    std::unordered_map<std::string, std::size_t> plate_of_label;
    for (const well_call &well : plate.calls.wells) {
        const sheet_row &row = plate.input.sheet[well.sheet_row];
        // A well without a position has no place on a map. It is left out here, though its
        // subject's checks above still include it.
        if (!row.position) {
            continue;
        }
        const std::string &label = row.plate.empty() ? row.run : row.plate;
        // A new label is offered the index plates.size(), which becomes right through the
        // push_back that follows at once; nothing may be added to plates in between. A known label
        // keeps its index and fresh is false.
        const auto [at, fresh] = plate_of_label.try_emplace(label, plates.size());
        if (fresh) {
            plates.push_back(report_plate{label, 8, 12, {}});
        }
        // Taken after the push_back, which may move the vector's elements and would leave an
        // earlier iterator dangling.
        const auto it = plates.begin() + static_cast<std::ptrdiff_t>(at->second);
        // Rows and columns count from 0 and a plate starts as 8 by 12. H12, at row 7 and column
        // 11, still fits; A13, at column 12, turns the plate into 16 by 24, and it stays so for
        // the wells that follow.
        if (row.position->row >= 8 || row.position->column >= 12) {
            it->rows = 16;
            it->columns = 24;
        }
        const subject_calls &subject = plate.calls.subjects[well.subject];
        bool mutant = false;
        std::string alleles;
        for (const std::int32_t allele : well.alleles) {
            // One allele other than the two progenitors is enough to make the well a mutant one,
            // whatever else it holds.
            mutant =
                mutant || (allele != subject.progenitors[0] && allele != subject.progenitors[1]);
            alleles += (alleles.empty() ? "" : " ") + std::to_string(allele);
        }
        // The first case that fits decides. A blank well is judged only by whether it holds an
        // allele, and a crowded well is shown as over the limit even with a mutant among its
        // alleles. The initial value remains for a well that is not blank and has no allele.
        well_colour colour = well_colour::nothing;
        if (well.blank) {
            colour = well.alleles.empty() ? well_colour::blank_clean : well_colour::blank_product;
        } else if (static_cast<int>(well.alleles.size()) > inference::MAX_WELL_ALLELES) {
            colour = well_colour::over_limit;
        } else if (mutant) {
            colour = well_colour::mutant;
        } else if (!well.alleles.empty()) {
            colour = well_colour::progenitors;
        }
        // The caption reads like "A1 s1 (S01): 150 154", or "A2 s2 (S01, blank): no allele" for a
        // blank well without an allele.
        it->wells.push_back(report_plate_well{
            row.position->row, row.position->column, colour,
            position_text(*row.position) + " " + row.sample + " (" + row.subject +
                (well.blank ? ", blank" : "") + "): " + (alleles.empty() ? "no allele" : alleles)});
    }
    wells.plates = std::move(plates);
    return wells;
}

// Gives the notes of the calling, its warnings and then those of the well checks, one text each.
// The readers' warnings are not among them, so a caller has to show plate.input.warnings itself,
// as run_count does.
std::vector<std::string> plate_notes(const counted_plate &plate) {
    // The notes name peak tables by their file names, which may hold line ends and ESC
    // sequences: escaped, a note is one line that acts on no terminal.
    std::vector<std::string> notes;
    for (const std::string &note : plate.calls.notes) {
        notes.push_back("note: " + escape_controls(note));
    }
    for (const std::string &warning : plate.calls.warnings) {
        notes.push_back("warning: " + warning);
    }
    for (std::size_t s = 0; s < plate.checks.size(); ++s) {
        for (const std::string &warning : well_check_warnings(plate.checks[s])) {
            notes.push_back("warning: subject " + plate.calls.subjects[s].name + ": " + warning);
        }
    }
    return notes;
}

} // namespace mutfreq
