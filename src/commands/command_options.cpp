#include "commands/command_options.hpp"

#include <CLI/CLI.hpp>
#include <cctype>
#include <map>
#include <vector>

#include "tables/cell_values.hpp"

namespace mutfreq {
namespace {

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

bool delimiter_from_name(const std::string &name, char &delimiter) {
    const auto found = DELIMITERS.find(name);
    if (found == DELIMITERS.end()) {
        return false;
    }
    delimiter = found->second;
    return true;
}

CLI::Validator delimiter_check() {
    return CLI::Validator(
        [](std::string &text) {
            char delimiter = 0;
            return delimiter_from_name(text, delimiter)
                       ? std::string()
                       : "is not auto, comma, tab or semicolon: " + escape_controls(text);
        },
        "auto|comma|tab|semicolon");
}

CLI::Validator report_file_check() {
    return CLI::Validator(
        [](std::string &path) {
            if (path.empty() || path == "-") {
                return std::string("needs a file name");
            }
            const std::size_t dot = path.find_last_of("./");
            std::string extension =
                dot == std::string::npos || path[dot] == '/' ? std::string() : path.substr(dot);
            for (char &c : extension) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            return extension == ".html" || extension == ".htm"
                       ? std::string()
                       : "the report is HTML, so its file name must end in .html or .htm, not " +
                             escape_controls(path);
        },
        "FILE.html");
}

CLI::Option *add_format_option(CLI::App &command, output_format &format,
                               std::initializer_list<output_format> offered,
                               const std::string &description) {
    std::vector<std::string> names;
    std::string listed;
    for (const output_format each : offered) {
        names.emplace_back(format_name(each));
        listed += (listed.empty() ? "" : "|") + names.back();
    }
    return command
        .add_option_function<std::string>(
            "--format", [&format](const std::string &name) { format = *format_named(name); },
            description)
        ->check(CLI::IsMember(names))
        ->option_text(listed);
}

} // namespace mutfreq
