// The R package's entry points: thin calls into the command line's own libraries.
//
// analyse reads a count table (files, or a data frame written as CSV text for the same reader),
// runs the same analysis of every subject on the program's pool of threads and returns each
// subject's rows in the TSV and JSON writers' own names and figures, as typed tables that one
// converter turns into data frames. Every other command is the command line's, parsed from its
// arguments by the same parser and run by the same code, its texts returned instead of written.
//
// Nothing here signals an R error: a problem comes back as data (its kind and its lines, and for
// input problems the file and line they lie in), and R raises the condition (R/conditions.R), so
// that no R error unwinds across C++ frames. An interrupt is Rcpp's exception, thrown on R's thread
// by the progress check (progress_r.cpp) and turned into R's interrupt by Rcpp's wrapper once the
// pool's threads have ended.
#include <Rcpp.h>

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "analysis/analyse_subjects.hpp"
#include "app/command_line.hpp"
#include "app/command_table.hpp"
#include "output/writers.hpp"
#include "r_thread.h"
#include "support/failure.hpp"
#include "tables/table_reader.hpp"

namespace {

using mutfreq::input_problem;
using json = nlohmann::ordered_json;

// One cell of a result table: missing, a number, a word or a yes/no.
using cell = std::variant<std::monostate, double, std::string, bool>;

struct table_view {
    std::vector<std::string> columns;
    std::vector<std::vector<cell>> rows;
};

// A column's R type: the one type of its cells that are not missing. Every number is a double, so
// that a column's type does not depend on whether its figures happen to be whole; a column of
// missing cells only is numeric, as most are. Mixed cells become text.
enum class column_type { numeric, logical, text };

column_type type_of_column(const table_view &table, std::size_t column) {
    std::optional<column_type> found;
    for (const std::vector<cell> &row : table.rows) {
        const cell &value = row[column];
        if (std::holds_alternative<std::monostate>(value)) {
            continue;
        }
        const column_type type = std::holds_alternative<double>(value) ? column_type::numeric
                                 : std::holds_alternative<bool>(value) ? column_type::logical
                                                                       : column_type::text;
        if (found && *found != type) {
            return column_type::text;
        }
        found = type;
    }
    return found.value_or(column_type::numeric);
}

std::string cell_text(const cell &value) {
    if (const double *number = std::get_if<double>(&value)) {
        return mutfreq::shortest_decimal(*number);
    }
    if (const bool *yes = std::get_if<bool>(&value)) {
        return *yes ? "yes" : "no";
    }
    return std::get<std::string>(value);
}

// The one converter from a result table to a data frame.
Rcpp::List to_data_frame(const table_view &table) {
    const std::size_t count = table.rows.size();
    Rcpp::List frame(table.columns.size());
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        switch (type_of_column(table, c)) {
        case column_type::numeric: {
            Rcpp::NumericVector values(count);
            for (std::size_t r = 0; r < count; ++r) {
                const double *number = std::get_if<double>(&table.rows[r][c]);
                values[r] = number != nullptr ? *number : NA_REAL;
            }
            frame[c] = values;
            break;
        }
        case column_type::logical: {
            Rcpp::LogicalVector values(count);
            for (std::size_t r = 0; r < count; ++r) {
                const bool *yes = std::get_if<bool>(&table.rows[r][c]);
                values[r] = yes != nullptr ? static_cast<int>(*yes) : NA_LOGICAL;
            }
            frame[c] = values;
            break;
        }
        case column_type::text: {
            Rcpp::CharacterVector values(count);
            for (std::size_t r = 0; r < count; ++r) {
                const cell &value = table.rows[r][c];
                if (std::holds_alternative<std::monostate>(value)) {
                    values[r] = NA_STRING;
                } else {
                    values[r] = Rcpp::String(cell_text(value), CE_UTF8);
                }
            }
            frame[c] = values;
            break;
        }
        }
    }
    frame.attr("names") = Rcpp::CharacterVector(table.columns.begin(), table.columns.end());
    frame.attr("class") = "data.frame";
    frame.attr("row.names") = count == 0 ? Rcpp::IntegerVector(0)
                                         : Rcpp::IntegerVector::create(
                                               NA_INTEGER, -static_cast<int>(count));
    return frame;
}

// A TSV field as escape_tsv wrote it, unescaped.
std::string unescape_tsv(std::string_view field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        const char next = field[++i];
        text += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return text;
}

// A TSV cell typed: NA is missing, yes and no a logical, a whole decimal number (read exactly,
// as the writers give the shortest decimal that reads back to the same double) a number, else text.
cell tsv_cell(std::string_view field) {
    if (field == "NA") {
        return std::monostate{};
    }
    if (field == "yes" || field == "no") {
        return field == "yes";
    }
    double number = 0;
    const char *end = field.data() + field.size();
    if (!field.empty()) {
        const auto [stop, error] = std::from_chars(field.data(), end, number);
        if (error == std::errc() && stop == end) {
            return number;
        }
    }
    return unescape_tsv(field);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t stop = text.find(separator, start);
        parts.push_back(text.substr(start, stop == std::string_view::npos ? stop : stop - start));
        if (stop == std::string_view::npos) {
            return parts;
        }
        start = stop + 1;
    }
}

// Appends the rows of a TSV text (without its header) to a table of `columns` columns.
void add_tsv_rows(table_view &table, std::string_view text) {
    for (std::string_view line : split(text, '\n')) {
        if (line.empty()) {
            continue;
        }
        std::vector<cell> row;
        for (std::string_view field : split(line, '\t')) {
            row.push_back(tsv_cell(field));
        }
        row.resize(table.columns.size());
        table.rows.push_back(std::move(row));
    }
}

// A TSV text with its header line as a table.
table_view tsv_table(std::string_view text) {
    table_view table;
    const std::size_t end = text.find('\n');
    for (std::string_view name : split(text.substr(0, end), '\t')) {
        table.columns.emplace_back(name);
    }
    if (end != std::string_view::npos) {
        add_tsv_rows(table, text.substr(end + 1));
    }
    return table;
}

// A JSON value as a cell: null is missing.
cell json_cell(const json &value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return std::monostate{};
}

// An interval [lower, upper] of the JSON writer (null where there is none; an end null where the
// interval is unbounded on that side) as two cells.
std::pair<cell, cell> interval_cells(const json &interval) {
    if (!interval.is_array() || interval.size() != 2) {
        return {std::monostate{}, std::monostate{}};
    }
    return {json_cell(interval[0]), json_cell(interval[1])};
}

// The tables that the JSON writer's subject objects hold and the TSV writer flattens away.
struct json_tables {
    table_view runs{{"subject", "run", "ge", "wells", "estimated_ge",
                     "estimated_ge_likelihood_lower", "estimated_ge_likelihood_upper"},
                    {}};
    // One row per figure of the mutation spectrum: the subject's own (lineage missing), then each
    // lineage's, named as in the JSON output; size is the allele of a largest change.
    table_view spectrum{{"subject", "lineage", "measure", "estimate", "lower", "upper", "size"}, {}};
    table_view warnings{{"subject", "warning"}, {}};
};

void add_spectrum_row(table_view &table, const std::string &subject, const cell &lineage,
                      const std::string &measure, const json &figure) {
    const auto [lower, upper] = interval_cells(figure.value("likelihood_interval", json()));
    table.rows.push_back({subject, lineage, measure, json_cell(figure.value("estimate", json())),
                          lower, upper, json_cell(figure.value("size", json()))});
}

void add_json_subject(json_tables &tables, const std::string &subject, const json &object) {
    std::size_t run = 0;
    for (const json &row : object.at("runs")) {
        const auto [lower, upper] = interval_cells(row.at("likelihood_interval"));
        tables.runs.rows.push_back({subject, static_cast<double>(++run), json_cell(row.at("ge")),
                                    json_cell(row.at("wells")), json_cell(row.at("estimated_ge")),
                                    lower, upper});
    }
    const json &spectrum = object.at("spectrum");
    for (const char *measure : {"expansion_fraction", "contraction_fraction"}) {
        add_spectrum_row(tables.spectrum, subject, std::monostate{}, measure, spectrum.at(measure));
    }
    for (const json &lineage : spectrum.at("lineages")) {
        const cell progenitor = json_cell(lineage.at("progenitor"));
        for (const auto &[measure, figure] : lineage.items()) {
            if (figure.is_object()) {
                add_spectrum_row(tables.spectrum, subject, progenitor, measure, figure);
            }
        }
    }
    for (const json &warning : object.at("warnings")) {
        tables.warnings.rows.push_back({subject, json_cell(warning)});
    }
}

// A problem as R raises it (R/conditions.R): its kind, its lines, and for an input problem the
// file and line it lies in.
Rcpp::List problem_list(const std::string &kind, const std::vector<std::string> &lines,
                        const std::vector<input_problem> &places = {}) {
    Rcpp::CharacterVector files, messages;
    Rcpp::NumericVector numbers;
    for (const input_problem &place : places) {
        files.push_back(place.file);
        numbers.push_back(place.line > 0 ? static_cast<double>(place.line) : NA_REAL);
        messages.push_back(place.message);
    }
    return Rcpp::List::create(
        Rcpp::Named("kind") = kind,
        Rcpp::Named("lines") = Rcpp::CharacterVector(lines.begin(), lines.end()),
        Rcpp::Named("file") = files, Rcpp::Named("line") = numbers,
        Rcpp::Named("message") = messages);
}

const char *kind_name(mutfreq::failure_kind kind) {
    switch (kind) {
    case mutfreq::failure_kind::usage:
        return "usage";
    case mutfreq::failure_kind::bad_input:
        return "bad_input";
    case mutfreq::failure_kind::computation:
        return "computation";
    case mutfreq::failure_kind::output:
        break;
    }
    return "output";
}

Rcpp::List failure_list(const mutfreq::failure &failed) {
    std::vector<std::string> lines;
    for (const mutfreq::problem &found : failed.problems()) {
        lines.push_back(mutfreq::problem_line(found));
    }
    return problem_list(kind_name(failed.kind()), lines);
}

// The command line's parse of `mutfreq ARGUMENTS`, with one thread by default (R sets --threads).
mutfreq::parsed_command parse(const std::vector<std::string> &arguments) {
    std::vector<const char *> argv{"mutfreq"};
    for (const std::string &argument : arguments) {
        argv.push_back(argument.c_str());
    }
    return mutfreq::parse_command_line(static_cast<int>(argv.size()), argv.data(), 1);
}

// A data frame's columns (character, numeric, integer or logical vectors) as CSV text for the
// table readers: the header on line 1 and row i on line i + 1; numbers as the shortest decimal
// that reads back to the same double, logicals as yes and no, NA as an empty cell.
std::string frame_csv(const Rcpp::List &columns) {
    const Rcpp::CharacterVector names = columns.names();
    std::string text;
    R_xlen_t count = 0;
    for (R_xlen_t c = 0; c < columns.size(); ++c) {
        text += (c > 0 ? "," : "") + mutfreq::quote_csv(std::string(names[c]));
        count = Rf_xlength(columns[c]);
    }
    text += '\n';
    for (R_xlen_t r = 0; r < count; ++r) {
        for (R_xlen_t c = 0; c < columns.size(); ++c) {
            if (c > 0) {
                text += ',';
            }
            const SEXP column = columns[c];
            switch (TYPEOF(column)) {
            case REALSXP:
                if (!ISNA(REAL(column)[r])) {
                    text += mutfreq::shortest_decimal(REAL(column)[r]);
                }
                break;
            case INTSXP:
                if (INTEGER(column)[r] != NA_INTEGER) {
                    text += std::to_string(INTEGER(column)[r]);
                }
                break;
            case LGLSXP:
                if (LOGICAL(column)[r] != NA_LOGICAL) {
                    text += LOGICAL(column)[r] != 0 ? "yes" : "no";
                }
                break;
            case STRSXP:
                if (STRING_ELT(column, r) != NA_STRING) {
                    text += mutfreq::quote_csv(Rf_translateCharUTF8(STRING_ELT(column, r)));
                }
                break;
            default:
                break;
            }
        }
        text += '\n';
    }
    return text;
}

// The input of analyse and read_counts: the files, or the data frame under `frame_name`.
mutfreq::table_input read_input(const std::vector<std::string> &files,
                                const Rcpp::Nullable<Rcpp::List> &frame,
                                const std::string &frame_name, char delimiter) {
    if (frame.isNotNull()) {
        return mutfreq::read_table_text(frame_name, frame_csv(Rcpp::List(frame)),
                                        mutfreq::read_options{','});
    }
    return mutfreq::read_table_files(files, mutfreq::read_options{delimiter});
}

std::vector<std::string> problem_lines(const std::vector<input_problem> &problems, bool warning) {
    std::vector<std::string> lines;
    for (const input_problem &found : problems) {
        lines.push_back(warning ? mutfreq::format_warning(found) : mutfreq::format_problem(found));
    }
    return lines;
}

Rcpp::List input_warnings(const mutfreq::table_input &input) {
    return problem_list("warning", problem_lines(input.warnings, true), input.warnings);
}

// The subjects of a read input in the long layout, as read_counts returns them.
table_view long_table(const std::vector<mutfreq::data_set> &subjects) {
    table_view table{{"subject", "run", "ge", "wells", "allele", "seen", "progenitor"}, {}};
    for (const mutfreq::data_set &data : subjects) {
        for (std::size_t run = 0; run < data.ge.size(); ++run) {
            for (std::size_t allele = 0; allele < data.allele_size.size(); ++allele) {
                table.rows.push_back({data.subject, static_cast<double>(run + 1), data.ge[run],
                                      static_cast<double>(data.wells[run]),
                                      static_cast<double>(data.allele_size[allele]),
                                      static_cast<double>(data.seen_count[allele][run]),
                                      mutfreq::is_progenitor(data, data.allele_size[allele])});
            }
        }
    }
    return table;
}

} // namespace

// Reads count tables into the long layout. Returns list(counts, warnings) or list(error).
// [[Rcpp::export(name = ".mf_read_counts")]]
Rcpp::List mf_read_counts(std::vector<std::string> files, std::string delimiter) {
    mutfreq::r_thread();
    try {
        std::vector<std::string> arguments{"analyse", "--delimiter", delimiter, "--"};
        arguments.insert(arguments.end(), files.begin(), files.end());
        const mutfreq::parsed_command parsed = parse(arguments);
        const mutfreq::table_input input =
            read_input(files, R_NilValue, "", parsed.analyse.delimiter);
        if (!input.problems.empty()) {
            return Rcpp::List::create(
                Rcpp::Named("error") = problem_list(
                    "bad_input", problem_lines(input.problems, false), input.problems));
        }
        return Rcpp::List::create(Rcpp::Named("counts") = to_data_frame(long_table(input.subjects)),
                                  Rcpp::Named("warnings") = input_warnings(input));
    } catch (const mutfreq::failure &failed) {
        return Rcpp::List::create(Rcpp::Named("error") = failure_list(failed));
    }
}

// analyse with the options of the command line (`options`, e.g. --seed 7) on the files, or on
// the data frame `frame` when it is given. Returns list(subjects, alleles, runs, spectrum,
// warnings, input_warnings) or list(error).
// [[Rcpp::export(name = ".mf_analyse")]]
Rcpp::List mf_analyse(std::vector<std::string> options, std::vector<std::string> files,
                      Rcpp::Nullable<Rcpp::List> frame, std::string frame_name) {
    mutfreq::r_thread();
    try {
        std::vector<std::string> arguments{"analyse", "--quiet"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("--");
        if (frame.isNotNull()) {
            arguments.push_back(frame_name);
        } else {
            arguments.insert(arguments.end(), files.begin(), files.end());
        }
        const mutfreq::parsed_command parsed = parse(arguments);
        const mutfreq::analyse_options &given = parsed.analyse;
        const mutfreq::table_input input = read_input(files, frame, frame_name, given.delimiter);
        if (!input.problems.empty()) {
            return Rcpp::List::create(
                Rcpp::Named("error") = problem_list(
                    "bad_input", problem_lines(input.problems, false), input.problems),
                Rcpp::Named("input_warnings") = input_warnings(input));
        }
        if (input.subjects.empty()) {
            throw mutfreq::failure(mutfreq::failure_kind::bad_input, "no subject in the input");
        }
        mutfreq::analysis_settings settings{given.seed, given.replicates, given.threads, false,
                                            given.level, given.spectrum};
        const std::size_t count = input.subjects.size();
        // Each subject's rows are formatted on the worker that analysed it, as the command line
        // does, and only the texts are kept.
        std::vector<std::string> subject_rows(count), allele_rows(count), objects(count);
        const auto keep = [&](std::size_t index, const mutfreq::data_set &,
                              mutfreq::subject_result &&result) {
            subject_rows[index] = mutfreq::format_delimited_part(result, '\t', false, false);
            allele_rows[index] = mutfreq::format_delimited_part(result, '\t', true, false);
            objects[index] = mutfreq::format_json_part(result, true);
        };
        const std::optional<mutfreq::subject_failure> failed = mutfreq::analyse_subjects_into(
            input.subjects, settings, keep,
            [](std::size_t) { mutfreq::check_r_interrupt(); });
        if (failed) {
            throw mutfreq::failure(mutfreq::failure_kind::computation,
                                   "subject " + mutfreq::escape_tsv(failed->subject) + ": " +
                                       failed->message);
        }
        table_view subjects = tsv_table(mutfreq::format_delimited_head('\t', false, false));
        table_view alleles = tsv_table(mutfreq::format_delimited_head('\t', true, false));
        json_tables nested;
        for (std::size_t i = 0; i < count; ++i) {
            add_tsv_rows(subjects, subject_rows[i]);
            add_tsv_rows(alleles, allele_rows[i]);
            add_json_subject(nested, input.subjects[i].subject, json::parse(objects[i]));
        }
        return Rcpp::List::create(Rcpp::Named("subjects") = to_data_frame(subjects),
                                  Rcpp::Named("alleles") = to_data_frame(alleles),
                                  Rcpp::Named("runs") = to_data_frame(nested.runs),
                                  Rcpp::Named("spectrum") = to_data_frame(nested.spectrum),
                                  Rcpp::Named("warnings") = to_data_frame(nested.warnings),
                                  Rcpp::Named("input_warnings") = input_warnings(input));
    } catch (const mutfreq::failure &failed) {
        return Rcpp::List::create(Rcpp::Named("error") = failure_list(failed));
    }
}

// Any command of the command line, `mutfreq ARGUMENTS`: its outputs (path and text, "" for
// standard output) and its notes, or list(error). Nothing is written.
// [[Rcpp::export(name = ".mf_run")]]
Rcpp::List mf_run(std::vector<std::string> arguments) {
    mutfreq::r_thread();
    try {
        const mutfreq::parsed_command parsed = parse(arguments);
        const mutfreq::command_descriptor *descriptor = mutfreq::command_of(parsed.kind);
        if (descriptor == nullptr) {
            if (parsed.exit_code != 0) {
                return Rcpp::List::create(
                    Rcpp::Named("error") = problem_list("usage", {parsed.err_text}));
            }
            return Rcpp::List::create(
                Rcpp::Named("paths") = Rcpp::CharacterVector::create(""),
                Rcpp::Named("texts") = Rcpp::CharacterVector::create(parsed.out_text),
                Rcpp::Named("notes") = Rcpp::CharacterVector());
        }
        std::vector<std::string> notes;
        const mutfreq::command_context context{
            0, nullptr,
            [&notes](const mutfreq::problem &found) { notes.push_back(problem_line(found)); }};
        const mutfreq::command_result result = descriptor->run(parsed, context);
        Rcpp::CharacterVector paths, texts;
        for (const mutfreq::command_output &output : result.outputs) {
            paths.push_back(output.path);
            texts.push_back(Rcpp::String(output.text, CE_UTF8));
        }
        return Rcpp::List::create(Rcpp::Named("paths") = paths, Rcpp::Named("texts") = texts,
                                  Rcpp::Named("notes") =
                                      Rcpp::CharacterVector(notes.begin(), notes.end()));
    } catch (const mutfreq::failure &failed) {
        return Rcpp::List::create(Rcpp::Named("error") = failure_list(failed));
    }
}

// A TSV text with its header, as every command writes it, as a data frame.
// [[Rcpp::export(name = ".mf_tsv_frame")]]
Rcpp::List mf_tsv_frame(std::string text) {
    return to_data_frame(tsv_table(text));
}

// The shortest decimal that reads back to each double, as the writers give it ("NA" for NA):
// two doubles are the same bits exactly when these texts are the same.
// [[Rcpp::export(name = ".mf_shortest")]]
std::vector<std::string> mf_shortest(Rcpp::NumericVector values) {
    std::vector<std::string> texts;
    for (const double value : values) {
        texts.push_back(ISNA(value) ? "NA" : mutfreq::shortest_decimal(value));
    }
    return texts;
}

// A data frame as the CSV text the readers are given.
// [[Rcpp::export(name = ".mf_frame_csv")]]
std::string mf_frame_csv(Rcpp::List columns) {
    return frame_csv(columns);
}
