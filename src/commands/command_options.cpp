/*
 * Turns option text into checked values and then into the list of outputs a command writes. While
 * CLI11 parses, the validators accept or refuse single values and return the message for a
 * refusal; real numbers share one range type for both the test and its wording. After parsing, the
 * raw output values are combined with the chosen format, and rules that span several options are
 * enforced by throwing usage failures. The resulting list is then copied into the record of files
 * a run will write.
 */
#include "commands/command_options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "inference/likelihood_analysis.hpp"
#include "output/writers.hpp"
#include "tables/cell_values.hpp"

namespace mutfreq {
namespace {

// Auto maps to 0, a real entry, so a lookup's success has to be reported apart from the character
// found.
const std::map<std::string, char> DELIMITERS = {{"auto", 0},   {"comma", ','}, {",", ','},
                                                {"tab", '\t'}, {"\t", '\t'},   {"semicolon", ';'},
                                                {";", ';'}};

} // namespace

std::vector<problem> worded_problems(const std::vector<std::string> &lines) {
    std::vector<problem> problems;
    for (const std::string &line : lines) {
        problems.push_back(problem{"", line});
    }
    return problems;
}

// For an unknown name `delimiter` keeps its old value, so callers must look at the result before
// using it.
bool delimiter_from_name(const std::string &name, char &delimiter) {
    const auto found = DELIMITERS.find(name);
    if (found == DELIMITERS.end()) {
        return false;
    }
    delimiter = found->second;
    return true;
}

CLI::Validator delimiter_check() {
    // CLI11 reads an empty string from a validator as acceptance and any other text as the error.
    // The value itself is left as typed, so the name still has to be turned into a character after
    // parsing.
    return CLI::Validator(
        [](std::string &text) {
            char delimiter = 0;
            return delimiter_from_name(text, delimiter)
                       ? std::string()
                       : "is not auto, comma, tab or semicolon: " + escape_controls(text);
        },
        "auto|comma|tab|semicolon");
}

std::string range_text(const real_range &range) {
    // Only the upper end is tested for infinity, so a range without a lower bound would not be
    // worded properly. {0, open, infinity} gives "above 0", while {0, closed, 1, open} gives "[0,
    // 1)".
    if (std::isinf(range.highest)) {
        return (range.lowest_open ? "above " : "at least ") + shortest_decimal(range.lowest);
    }
    return (range.lowest_open ? "(" : "[") + shortest_decimal(range.lowest) + ", " +
           shortest_decimal(range.highest) + (range.highest_open ? ")" : "]");
}

bool real_in_range(const std::string &text, const real_range &range) {
    // On empty text strtod converts nothing and leaves `end` at the terminator, which would
    // otherwise pass for a valid 0.
    if (text.empty()) {
        return false;
    }
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Trailing characters such as the x in "5x" stop `end` early. The finiteness test is needed as
    // well, because strtod reads "nan" and "inf" whole and turns an overflowing "1e999" into
    // infinity.
    if (*end != '\0' || !std::isfinite(value)) {
        return false;
    }
    const bool above = range.lowest_open ? value > range.lowest : value >= range.lowest;
    const bool below = range.highest_open ? value < range.highest : value <= range.highest;
    return above && below;
}

CLI::Validator real_check(const real_range &range) {
    // A bounded range needs the "in" to read well, as in "in (0, 2000]"; an unbounded one already
    // reads as "above 0".
    const std::string in_range =
        std::isinf(range.highest) ? range_text(range) : "in " + range_text(range);
    return CLI::Validator(
        [range, in_range](std::string &text) {
            return real_in_range(text, range)
                       ? std::string()
                       : "must be a finite number " + in_range + ", not " + quote_for_message(text);
        },
        in_range);
}

CLI::Validator report_file_check() {
    return CLI::Validator(
        [](std::string &path) {
            if (path.empty() || path == "-") {
                return std::string("needs a file name");
            }
            // The extension of the last component; a name without one (a FIFO, a device, a
            // script's "report") is taken as given.
            const std::size_t slash = path.find_last_of('/');
            // Cutting at the last slash keeps a dot in a directory name from counting:
            // "out.d/report" has no extension.
            const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
            const std::size_t dot = last.find_last_of('.');
            // A leading dot marks a hidden file, not an extension, so ".html" alone is taken as a
            // bare name.
            if (dot == std::string::npos || dot == 0) {
                return std::string();
            }
            std::string extension = last.substr(dot);
            for (char &c : extension) {
                // The cast to unsigned char matters: tolower is undefined for the negative values
                // that non-ASCII bytes can have as plain char.
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            return extension == ".html" || extension == ".htm"
                       ? std::string()
                       : "the report is HTML, so a file name with an extension must end in .html "
                         "or .htm, not " +
                             escape_controls(path);
        },
        "FILE.html");
}

// The callback keeps a reference to `format` and the pointer `given`, so both must live until
// parsing is over.
CLI::Option *add_format_option(CLI::App &command, output_format &format,
                               std::initializer_list<output_format> offered,
                               const std::string &description, bool *given) {
    std::vector<std::string> names;
    std::string listed;
    for (const output_format each : offered) {
        names.emplace_back(format_name(each));
        listed += (listed.empty() ? "" : "|") + names.back();
    }
    return command
        .add_option_function<std::string>(
            "--format",
            [&format, given](const std::string &name) {
                // CLI11 runs the membership check before this callback, so only offered names
                // arrive and the optional can be dereferenced.
                format = *format_named(name);
                if (given != nullptr) {
                    *given = true;
                }
            },
            description)
        ->check(CLI::IsMember(names))
        ->option_text(listed);
}

CLI::Option *add_outputs_option(CLI::App &command, std::vector<std::string> &given,
                                const std::string &description) {
    return command.add_option("-o,--output", given, description)
        ->allow_extra_args(false)
        ->option_text("FILE|FORMAT:FILE");
}

namespace {

// The format named before the first colon of an --output value, when that text is all letters.
std::optional<std::string> format_prefix(const std::string &value) {
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos || colon == 0) {
        return std::nullopt;
    }
    // A single digit, dot or slash before the colon makes the value a plain file: "json:r" yields
    // "json", but "./json:r" and "run1:r" yield nothing.
    for (std::size_t i = 0; i < colon; ++i) {
        if (std::isalpha(static_cast<unsigned char>(value[i])) == 0) {
            return std::nullopt;
        }
    }
    return value.substr(0, colon);
}

bool is_stdout(const std::string &path) {
    return path.empty() || path == "-";
}

} // namespace

std::vector<format_output> split_outputs(const std::vector<std::string> &given,
                                         output_format format, bool format_given,
                                         std::initializer_list<output_format> offered,
                                         std::string &plain_file) {
    std::string listed;
    for (const output_format each : offered) {
        listed += (listed.empty() ? "" : "|") + std::string(format_name(each));
    }
    std::vector<format_output> named;
    // Kept apart from `plain_file`, whose empty text cannot tell a missing -o from one given an
    // empty value.
    bool plain = false;
    plain_file.clear();
    for (const std::string &value : given) {
        const std::optional<std::string> prefix = format_prefix(value);
        if (!prefix) {
            if (plain) {
                throw failure(failure_kind::usage,
                              "-o FILE is given twice; several formats are written with --output "
                              "FORMAT:FILE");
            }
            plain = true;
            plain_file = value;
            continue;
        }
        // Stored with the output too, so later messages can quote the option as the user typed it.
        const std::string option = "--output " + escape_controls(value);
        const std::optional<output_format> chosen = format_named(*prefix);
        if (!chosen) {
            throw failure(failure_kind::usage, option + ": unknown format " +
                                                   escape_controls(*prefix) + " (" + listed +
                                                   "; a file named so is given as ./NAME)");
        }
        if (std::find(offered.begin(), offered.end(), *chosen) == offered.end()) {
            throw failure(failure_kind::usage, option + ": this command does not write " + *prefix +
                                                   " (" + listed + ")");
        }
        // Only the first colon separates, so "json:a:b" writes to "a:b".
        const std::string path = value.substr(prefix->size() + 1);
        if (path.empty()) {
            throw failure(failure_kind::usage,
                          option + ": needs a file name after the colon (- for standard output)");
        }
        named.push_back(format_output{*chosen, path, option});
    }
    std::vector<format_output> outputs;
    // With only "json:r.json" given, JSON is the sole output; adding --format puts that format on
    // standard output ahead of it. The last condition means the list is never returned empty.
    if (plain || format_given || named.empty()) {
        outputs.push_back(format_output{format, plain_file, "-o"});
    }
    outputs.insert(outputs.end(), named.begin(), named.end());
    const auto to_stdout = [](const format_output &output) { return is_stdout(output.path); };
    // Counted over the finished list, because the implied --format target may clash with a named
    // one: --format text with --output json:- makes two.
    if (std::count_if(outputs.begin(), outputs.end(), to_stdout) > 1) {
        throw failure(failure_kind::usage,
                      "two outputs go to standard output; at most one may (the others need a "
                      "file, or --format without -o FILE writes standard output)");
    }
    return outputs;
}

std::vector<format_output> outputs_or(const std::vector<format_output> &outputs,
                                      output_format format, const std::string &path) {
    // An empty list can only mean that split_outputs has not run.
    return outputs.empty() ? std::vector<format_output>{format_output{format, path, "-o"}}
                           : outputs;
}

void add_output_files(command_files &files, const std::vector<format_output> &outputs) {
    for (const format_output &output : outputs) {
        // Appends to what `files` already holds, standard output targets included, with the option
        // first and the path second.
        files.outputs.emplace_back(output.option, output.path);
    }
}

} // namespace mutfreq
