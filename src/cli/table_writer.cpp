// The TSV and CSV formats: a header line of fixed column names, then one line per subject or per
// subject and allele. A list of values per run (seen counts, wells, estimated ge) is one field with
// the values separated by ';', in run order.
#include <charconv>

#include "cli/writers.hpp"

namespace mutfreq {
namespace {

// The names pair by position with the fields of subject_row, 20 in each; a column added or moved
// here has to change there too.
const std::vector<std::string> SUBJECT_COLUMNS = {"subject",
                                                  "seed",
                                                  "replicates",
                                                  "runs",
                                                  "alleles",
                                                  "total_rate",
                                                  "total_rate_se",
                                                  "total_rate_lower",
                                                  "total_rate_upper",
                                                  "d0",
                                                  "d0_se",
                                                  "d0_lower",
                                                  "d0_upper",
                                                  "mutant_fraction",
                                                  "mutant_fraction_asin",
                                                  "mutant_fraction_asin_se",
                                                  "mutant_fraction_asin_lower",
                                                  "mutant_fraction_asin_upper",
                                                  "estimated_ge",
                                                  "warnings"};

// Pairs by position with the eight fields of allele_row.
const std::vector<std::string> ALLELE_COLUMNS = {"subject",    "seed", "replicates", "allele",
                                                 "progenitor", "seen", "wells",      "rate"};

// Shortest decimal that reads back to the same double.
std::string number(double value) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so 32 are enough and the error code is not looked at.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string number(const std::optional<double> &value) {
    // A missing figure becomes NA, so it cannot be read as zero and the column keeps its place.
    return value ? number(*value) : "NA";
}

// Two things can be missing, the interval or just this end of it; both give an empty optional,
// which `number` turns into NA.
std::optional<double> lower(const std::optional<interval> &range) {
    return range ? range->lower : std::nullopt;
}

std::optional<double> upper(const std::optional<interval> &range) {
    return range ? range->upper : std::nullopt;
}

template <typename T, typename F> std::string joined(const std::vector<T> &items, F text_of) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The index, not the text so far, decides about the separator, so an item with empty text
        // still keeps its place. Counts 3, 0, 2 give 3;0;2.
        if (i > 0) {
            text += ';';
        }
        text += text_of(items[i]);
    }
    return text;
}

std::vector<std::string> subject_row(const subject_result &result) {
    const mutant_fraction_result &mf = result.mutant_fraction;
    std::string warnings;
    for (const std::string &warning : result.warnings) {
        if (!warnings.empty()) {
            warnings += "; ";
        }
        warnings += warning;
    }
    // Same order as SUBJECT_COLUMNS. In the list of estimates a run without one stays as NA, for
    // example 0.5;NA;1, so that the position still tells the run.
    return {result.subject,
            std::to_string(result.seed),
            std::to_string(result.replicates),
            std::to_string(result.runs.size()),
            std::to_string(result.alleles.size()),
            number(result.total_rate.estimate),
            number(result.total_rate.bootstrap_se),
            number(lower(result.total_rate.bootstrap_interval)),
            number(upper(result.total_rate.bootstrap_interval)),
            number(result.d0.estimate),
            number(result.d0.bootstrap_se),
            number(lower(result.d0.bootstrap_interval)),
            number(upper(result.d0.bootstrap_interval)),
            number(mf.estimate),
            number(mf.asin),
            number(mf.asin_bootstrap_se),
            number(lower(mf.asin_bootstrap_interval)),
            number(upper(mf.asin_bootstrap_interval)),
            joined(result.runs, [](const run_result &run) { return number(run.estimated_ge); }),
            warnings};
}

// The wells of the runs are repeated in the row of each allele, so that a row stands alone: seen
// 3;1 with wells 48;96 is 3 for the run of 48 wells and 1 for the run of 96.
std::vector<std::string> allele_row(const subject_result &result, const allele_result &allele) {
    return {result.subject,
            std::to_string(result.seed),
            std::to_string(result.replicates),
            std::to_string(allele.size),
            allele.progenitor ? "yes" : "no",
            joined(allele.seen, [](std::int32_t count) { return std::to_string(count); }),
            joined(result.runs, [](const run_result &run) { return std::to_string(run.wells); }),
            number(allele.rate)};
}

void write_row(std::string &out, const std::vector<std::string> &fields, char separator) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        // The separator picks the protection: backslash escapes for tabs, quotes otherwise.
        // quote_csv looks for commas whatever the separator, so only a tab or a comma fits here.
        out += separator == '\t' ? escape_tsv(fields[i]) : quote_csv(fields[i]);
    }
    out += '\n';
}

} // namespace

std::string escape_tsv(const std::string &field) {
    std::string text;
    for (const char c : field) {
        switch (c) {
        case '\t':
            text += "\\t";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\\':
            // Doubling the backslash keeps the escapes reversible: a tab is written \t, while a
            // backslash followed by t in the data is written \\t.
            text += "\\\\";
            break;
        default:
            text += c;
        }
    }
    return text;
}

std::string quote_csv(const std::string &field) {
    // Fields are quoted only when they must be; lists such as 3;0;2 stay bare. Inside quotes a
    // quote is doubled: a"b,c becomes "a""b,c".
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string text = "\"";
    for (const char c : field) {
        text += c;
        if (c == '"') {
            text += '"';
        }
    }
    return text + "\"";
}

std::string format_delimited(const std::vector<subject_result> &results, char separator,
                             bool per_allele) {
    std::string out;
    write_row(out, per_allele ? ALLELE_COLUMNS : SUBJECT_COLUMNS, separator);
    for (const subject_result &result : results) {
        if (per_allele) {
            // A subject without alleles gets no row in this form.
            for (const allele_result &allele : result.alleles) {
                write_row(out, allele_row(result, allele), separator);
            }
        } else {
            write_row(out, subject_row(result), separator);
        }
    }
    return out;
}

} // namespace mutfreq
