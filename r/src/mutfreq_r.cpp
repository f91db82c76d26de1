// The R package's entry points: thin calls into the command line's own libraries.
//
// analyse reads a count table (files, or a data frame written as CSV text for the same reader),
// runs the same analysis of every subject on the program's pool of threads and returns the five
// tables of its results (analysis/result_tables.hpp: the TSV writer's columns and cells), which
// one converter turns into data frames. Every other command is the command line's, parsed from
// its arguments by the same parser and run by the same code, its texts returned instead of
// written; their TSV output goes through the same converter.
//
// Nothing here signals an R error: a problem comes back as data (its kind and its lines, and for
// input problems the file and line they lie in), and R raises the condition (R/conditions.R), so
// that no R error unwinds across C++ frames. An interrupt is Rcpp's exception, thrown on R's thread
// by the progress check (progress_r.cpp) and turned into R's interrupt by Rcpp's wrapper once the
// pool's threads have ended.
#include <Rcpp.h>

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/analyse_subjects.hpp"
#include "analysis/result_tables.hpp"
#include "app/command_line.hpp"
#include "app/command_table.hpp"
#include "output/writers.hpp"
#include "r_thread.h"
#include "support/failure.hpp"
#include "tables/table_reader.hpp"

namespace {

using mutfreq::input_problem;
using mutfreq::result_cell;
using mutfreq::result_table;

// The tables of analyse, in the order of analysis/result_tables.hpp.
constexpr std::array<const char *, 5> TABLES = {"subjects", "alleles", "runs", "spectrum",
                                                "warnings"};

// A column's R type, from the kinds of its cells that are not NA: integers only make an integer
// column (a double where one is past R's integers), numbers and interval ends (with Inf and
// -Inf) a numeric one, yes/no a logical one, and any mixture with text a character one (each cell
// as the TSV writer gives it). A column of NA only is logical, as R's own NA.
enum class column_type { integer, numeric, logical, text };

column_type type_of_column(const result_table &table, std::size_t column) {
    std::optional<column_type> found;
    for (const std::vector<result_cell> &row : table.rows) {
        const result_cell &cell = row[column];
        column_type type = column_type::text;
        switch (cell.kind) {
        case result_cell::type::na:
            continue;
        case result_cell::type::integer:
            type = cell.integer >= -INT_MAX && cell.integer <= INT_MAX ? column_type::integer
                                                                       : column_type::numeric;
            break;
        case result_cell::type::number:
        case result_cell::type::end:
            type = column_type::numeric;
            break;
        case result_cell::type::boolean:
            type = column_type::logical;
            break;
        case result_cell::type::text:
            break;
        }
        if (!found) {
            found = type;
        } else if (*found != type) {
            const bool numbers =
                (*found == column_type::integer || *found == column_type::numeric) &&
                (type == column_type::integer || type == column_type::numeric);
            found = numbers ? column_type::numeric : column_type::text;
        }
    }
    return found.value_or(column_type::logical);
}

double cell_number(const result_cell &cell) {
    switch (cell.kind) {
    case result_cell::type::integer:
        return static_cast<double>(cell.integer);
    case result_cell::type::number:
    case result_cell::type::end:
        return cell.number;
    default:
        return NA_REAL;
    }
}

// The one converter from a result table to a data frame.
Rcpp::List to_data_frame(const result_table &table) {
    const std::size_t count = table.rows.size();
    Rcpp::List frame(table.columns.size());
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        switch (type_of_column(table, c)) {
        case column_type::integer: {
            Rcpp::IntegerVector values(count);
            for (std::size_t r = 0; r < count; ++r) {
                const result_cell &cell = table.rows[r][c];
                values[r] = cell.is_na() ? NA_INTEGER : static_cast<int>(cell.integer);
            }
            frame[c] = values;
            break;
        }
        case column_type::numeric: {
            Rcpp::NumericVector values(count);
            for (std::size_t r = 0; r < count; ++r) {
                values[r] = cell_number(table.rows[r][c]);
            }
            frame[c] = values;
            break;
        }
        case column_type::logical: {
            Rcpp::LogicalVector values(count);
            for (std::size_t r = 0; r < count; ++r) {
                const result_cell &cell = table.rows[r][c];
                values[r] = cell.is_na() ? NA_LOGICAL : static_cast<int>(cell.boolean);
            }
            frame[c] = values;
            break;
        }
        case column_type::text: {
            Rcpp::CharacterVector values(count);
            for (std::size_t r = 0; r < count; ++r) {
                const result_cell &cell = table.rows[r][c];
                if (cell.is_na()) {
                    values[r] = NA_STRING;
                } else {
                    values[r] = Rcpp::String(mutfreq::cell_text(cell), CE_UTF8);
                }
            }
            frame[c] = values;
            break;
        }
        }
    }
    frame.attr("names") = Rcpp::CharacterVector(table.columns.begin(), table.columns.end());
    frame.attr("class") = "data.frame";
    frame.attr("row.names") =
        count == 0 ? Rcpp::IntegerVector(0)
                   : Rcpp::IntegerVector::create(NA_INTEGER, -static_cast<int>(count));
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

// A cell of the TSV output of compare, plan or count, typed as cell_text wrote it: NA, yes and
// no, a decimal number (read exactly: the writers give the shortest decimal that reads back to
// the same double), Inf and -Inf; anything else is text.
result_cell tsv_cell(std::string_view field) {
    if (field == "NA") {
        return result_cell::na();
    }
    if (field == "yes" || field == "no") {
        return result_cell::of_bool(field == "yes");
    }
    if (field == "Inf" || field == "-Inf") {
        return result_cell::of(field == "Inf" ? HUGE_VAL : -HUGE_VAL);
    }
    double number = 0;
    const char *end = field.data() + field.size();
    if (!field.empty()) {
        const auto [stop, error] = std::from_chars(field.data(), end, number);
        if (error == std::errc() && stop == end) {
            return result_cell::of(number);
        }
    }
    return result_cell::of_text(unescape_tsv(field));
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

// A TSV text with its header line as a table.
result_table tsv_table(std::string_view text) {
    result_table table;
    const std::size_t header_end = text.find('\n');
    for (std::string_view name : split(text.substr(0, header_end), '\t')) {
        table.columns.emplace_back(name);
    }
    if (header_end == std::string_view::npos) {
        return table;
    }
    for (std::string_view line : split(text.substr(header_end + 1), '\n')) {
        if (line.empty()) {
            continue;
        }
        std::vector<result_cell> row;
        for (std::string_view field : split(line, '\t')) {
            row.push_back(tsv_cell(field));
        }
        row.resize(table.columns.size());
        table.rows.push_back(std::move(row));
    }
    return table;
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
    return Rcpp::List::create(Rcpp::Named("kind") = kind,
                              Rcpp::Named("lines") =
                                  Rcpp::CharacterVector(lines.begin(), lines.end()),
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

// Below this a whole double is an exact integer, written with all its digits.
constexpr double EXACT_INTEGERS = 9007199254740992.0; // 2^53

// A number as a reader and an option take it: a whole number with its digits (100000, where the
// shortest decimal is 1e+05 and an integer field refuses an exponent), else the shortest decimal
// that reads back to the same double.
std::string number_text(double value) {
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < EXACT_INTEGERS) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    return mutfreq::shortest_decimal(value);
}

// A data frame's columns (character, numeric, integer or logical vectors) as CSV text for the
// table readers: the header on line 1 and row i on line i + 1; numbers as number_text writes
// them, logicals as yes and no, NA as an empty cell.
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
                    text += number_text(REAL(column)[r]);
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
result_table long_table(const std::vector<mutfreq::data_set> &subjects) {
    result_table table{
        "counts", {"subject", "run", "ge", "wells", "allele", "seen", "progenitor"}, {}};
    for (const mutfreq::data_set &data : subjects) {
        for (std::size_t run = 0; run < data.ge.size(); ++run) {
            for (std::size_t allele = 0; allele < data.allele_size.size(); ++allele) {
                const std::int32_t size = data.allele_size[allele];
                table.rows.push_back({result_cell::of_text(data.subject),
                                      result_cell::of_integer(static_cast<std::int64_t>(run) + 1),
                                      result_cell::of(data.ge[run]),
                                      result_cell::of_integer(data.wells[run]),
                                      result_cell::of_integer(size),
                                      result_cell::of_integer(data.seen_count[allele][run]),
                                      result_cell::of_bool(mutfreq::is_progenitor(data, size))});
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
                Rcpp::Named("error") =
                    problem_list("bad_input", problem_lines(input.problems, false), input.problems),
                Rcpp::Named("input_warnings") = input_warnings(input));
        }
        if (input.subjects.empty()) {
            throw mutfreq::failure(mutfreq::failure_kind::bad_input, "no subject in the input");
        }
        mutfreq::analysis_settings settings{given.seed, given.replicates, given.threads,
                                            false,      given.level,      given.spectrum};
        // Each subject's rows of the five tables are made on the worker that analysed it, as the
        // command line formats each subject there, and only the rows are kept.
        const std::size_t count = input.subjects.size();
        std::vector<std::array<std::vector<std::vector<result_cell>>, 5>> parts(count);
        const auto keep = [&](std::size_t index, const mutfreq::data_set &,
                              mutfreq::subject_result &&result) {
            parts[index] = {
                std::vector<std::vector<result_cell>>{mutfreq::subject_table_row(result, false)},
                mutfreq::allele_table_rows(result), mutfreq::run_table_rows(result),
                mutfreq::spectrum_table_rows(result), mutfreq::warning_table_rows(result)};
        };
        const std::optional<mutfreq::subject_failure> failed = mutfreq::analyse_subjects_into(
            input.subjects, settings, keep, [](std::size_t) { mutfreq::check_r_interrupt(); });
        if (failed) {
            throw mutfreq::failure(mutfreq::failure_kind::computation,
                                   "subject " + mutfreq::escape_tsv(failed->subject) + ": " +
                                       failed->message);
        }
        const std::array<std::vector<std::string>, 5> columns = {
            mutfreq::subject_table_columns(false), mutfreq::allele_table_columns(),
            mutfreq::run_table_columns(), mutfreq::spectrum_table_columns(),
            mutfreq::warning_table_columns()};
        Rcpp::List frames(TABLES.size() + 1);
        for (std::size_t t = 0; t < TABLES.size(); ++t) {
            result_table table{TABLES[t], columns[t], {}};
            for (auto &part : parts) {
                for (std::vector<result_cell> &row : part[t]) {
                    table.rows.push_back(std::move(row));
                }
            }
            frames[t] = to_data_frame(table);
        }
        frames[TABLES.size()] = input_warnings(input);
        std::vector<std::string> names(TABLES.begin(), TABLES.end());
        names.push_back("input_warnings");
        frames.attr("names") = Rcpp::CharacterVector(names.begin(), names.end());
        return frames;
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
                return Rcpp::List::create(Rcpp::Named("error") =
                                              problem_list("usage", {parsed.err_text}));
            }
            return Rcpp::List::create(Rcpp::Named("paths") = Rcpp::CharacterVector::create(""),
                                      Rcpp::Named("texts") =
                                          Rcpp::CharacterVector::create(parsed.out_text),
                                      Rcpp::Named("notes") = Rcpp::CharacterVector());
        }
        std::vector<std::string> notes;
        const mutfreq::command_context context{0, nullptr, [&notes](const mutfreq::problem &found) {
                                                   notes.push_back(problem_line(found));
                                               }};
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

// Numbers as options of the command line take them (number_text).
// [[Rcpp::export(name = ".mf_number_text")]]
std::vector<std::string> mf_number_text(Rcpp::NumericVector values) {
    std::vector<std::string> texts;
    for (const double value : values) {
        texts.push_back(ISNA(value) ? "NA" : number_text(value));
    }
    return texts;
}

// A data frame as the CSV text the readers are given.
// [[Rcpp::export(name = ".mf_frame_csv")]]
std::string mf_frame_csv(Rcpp::List columns) {
    return frame_csv(columns);
}
