/*
 * Maps output formats to their command-line names and back by a linear search of one small table,
 * and gives the separator of the delimited formats.
 */
#include "output/format.hpp"

#include <array>
#include <utility>

namespace mutfreq {
namespace {

constexpr std::array<std::pair<output_format, std::string_view>, 5> NAMES = {{
    {output_format::text, "text"},
    {output_format::tsv, "tsv"},
    {output_format::csv, "csv"},
    {output_format::json, "json"},
    {output_format::classic, "classic"},
}};

} // namespace

std::string_view format_name(output_format format) {
    for (const auto &[known, name] : NAMES) {
        if (known == format) {
            return name;
        }
    }
    // Reached only by a value without a row in NAMES, so an enumerator added without one would be
    // called "text".
    return "text";
}

std::optional<output_format> format_named(std::string_view name) {
    for (const auto &[format, known] : NAMES) {
        if (known == name) {
            return format;
        }
    }
    return std::nullopt;
}

char format_separator(output_format format) {
    switch (format) {
    case output_format::tsv:
        return '\t';
    case output_format::csv:
        return ',';
    case output_format::text:
    case output_format::json:
    case output_format::classic:
        break;
    }
    // The null character converts to false, so a caller can test the result directly.
    return 0;
}

} // namespace mutfreq
