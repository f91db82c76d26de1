// The output formats of the command line, one list for every subcommand (each offers some of
// them) and their names on the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mutfreq {

enum class output_format {
    text,    // for people: labelled blocks and aligned tables
    tsv,     // tab-separated, a header line
    csv,     // comma-separated (RFC 4180), a header line
    json,    // one object per subject or per figure
    classic, // the classic program's readable report
};

// The name --format takes for a format: "text", "tsv", "csv", "json" or "classic".
std::string_view format_name(output_format format);

// The format of a name, if it is one.
std::optional<output_format> format_named(std::string_view name);

// The separator of a delimited format: '\t' for tsv, ',' for csv, 0 for the others.
char format_separator(output_format format);

} // namespace mutfreq
