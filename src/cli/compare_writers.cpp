/*
 * Turns a finished Z test or likelihood-ratio comparison into one string in the requested format.
 * JSON and delimited output carry values unrounded, with NaN replaced by null or NA, while text
 * rounds them for reading. No statistic is computed or checked here, and the subject names must
 * come in the order that the pair indices refer to.
 */
#include "cli/compare_writers.hpp"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/writers.hpp"

namespace mutfreq {
namespace {

using json = nlohmann::ordered_json;

// Both kinds of row built in format_fraction_comparison must supply these 12 fields in this order;
// nothing here checks the count.
const std::vector<std::string> COLUMNS = {"comparison",
                                          "first",
                                          "second",
                                          "statistic",
                                          "df",
                                          "p_two_sided",
                                          "p_two_sided_holm",
                                          "signed_root",
                                          "p_first_greater",
                                          "p_first_greater_holm",
                                          "p_first_less",
                                          "p_first_less_holm"};

// Shortest decimal that reads back to the same double; NaN (never expected) as NA.
std::string number(double value) {
    if (std::isnan(value)) {
        return "NA";
    }
    return shortest_decimal(value);
}

std::string printed(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// JSON has no notation for NaN or infinity, so those become null.
json json_number(double value) {
    return std::isfinite(value) ? json(value) : json(nullptr);
}

// Formats other than tsv yield commas; the callers pass only tsv or csv.
std::string row(const std::vector<std::string> &fields, compare_format format) {
    std::string line;
    write_delimited_row(line, fields, format == compare_format::tsv ? '\t' : ',');
    return line;
}

// p-values in text: 4 significant digits.
std::string p_text(double p) {
    return printed("%.4g", p);
}

} // namespace

std::string format_z_comparison(const z_comparison &result, compare_format format) {
    switch (format) {
    case compare_format::json: {
        json object = json::object();
        object["z"] = json_number(result.z);
        object["significance"] = json_number(result.significance);
        return object.dump() + "\n";
    }
    case compare_format::tsv:
    case compare_format::csv:
        return row({"z", "significance"}, format) +
               row({number(result.z), number(result.significance)}, format);
    // Leaves the switch for the text return below. With no default label, compilers that warn
    // about unhandled enumerators point here when a format is added.
    case compare_format::text:
        break;
    }
    return "Z = " + printed("%lf", result.z) +
           "\nsignificance = " + printed("%E", result.significance) +
           "  (one-sided: P(N(0,1) <= Z))\n";
}

std::string format_fraction_comparison(const std::vector<std::string> &subjects,
                                       const inference::fraction_comparison &result,
                                       compare_format format) {
    // pair.first and pair.second are positions in subjects, used without a range check.
    const auto name = [&](std::size_t i) { return subjects[i]; };
    if (format == compare_format::json) {
        json object = json::object();
        object["subjects"] = subjects;
        json all = json::object();
        all["statistic"] = json_number(result.statistic);
        all["df"] = result.df;
        all["p"] = json_number(result.p);
        // The common fraction is optional; its absence is written as null, so the key is present
        // either way.
        all["common_fraction"] =
            result.common_fraction ? json_number(*result.common_fraction) : json(nullptr);
        object["equality"] = all;
        json pairs = json::array();
        for (const inference::pair_test &pair : result.pairs) {
            json entry = json::object();
            entry["first"] = name(pair.first);
            entry["second"] = name(pair.second);
            entry["statistic"] = json_number(pair.statistic);
            entry["signed_root"] = json_number(pair.signed_root);
            entry["p_two_sided"] = json_number(pair.p_two_sided);
            entry["p_two_sided_holm"] = json_number(pair.p_two_sided_holm);
            entry["p_first_greater"] = json_number(pair.p_first_greater);
            entry["p_first_greater_holm"] = json_number(pair.p_first_greater_holm);
            entry["p_first_less"] = json_number(pair.p_first_less);
            entry["p_first_less_holm"] = json_number(pair.p_first_less_holm);
            pairs.push_back(entry);
        }
        object["pairs"] = pairs;
        // One compact line, with non-ASCII letters left as UTF-8. The replace handler turns
        // invalid UTF-8 bytes in a subject name into U+FFFD, where the default handler would
        // throw.
        return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    }
    if (format == compare_format::tsv || format == compare_format::csv) {
        std::string out = row(COLUMNS, format);
        // The overall test shares the columns of the pairs: its p goes under p_two_sided, the two
        // names stay empty and the six pair-only columns are NA. The common fraction has no column
        // in this layout.
        out += row({"all", "", "", number(result.statistic), std::to_string(result.df),
                    number(result.p), "NA", "NA", "NA", "NA", "NA", "NA"},
                   format);
        for (const inference::pair_test &pair : result.pairs) {
            // Equality of two fractions is one constraint, hence the fixed 1 for df.
            out += row({"pair", name(pair.first), name(pair.second), number(pair.statistic), "1",
                        number(pair.p_two_sided), number(pair.p_two_sided_holm),
                        number(pair.signed_root), number(pair.p_first_greater),
                        number(pair.p_first_greater_holm), number(pair.p_first_less),
                        number(pair.p_first_less_holm)},
                       format);
        }
        return out;
    }

    std::string out = "subjects         ";
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        // Text output passes names through escape_tsv; the JSON and delimited branches hand them
        // over unchanged.
        out += (i > 0 ? ", " : "") + escape_tsv(subjects[i]);
    }
    out += "\nall equal        likelihood ratio " + printed("%.4g", result.statistic) + " on " +
           std::to_string(result.df) + " df, p = " + p_text(result.p) + "\n";
    out += "common fraction  " +
           (result.common_fraction ? printed("%.6g", *result.common_fraction) : std::string("NA")) +
           "\n";
    out += "pairs            p-values adjusted by Holm's method over all pairs, in brackets\n";
    for (const inference::pair_test &pair : result.pairs) {
        const std::string first = escape_tsv(name(pair.first));
        const std::string second = escape_tsv(name(pair.second));
        // Each p-value is followed by its Holm-adjusted value in brackets. With three pairs the
        // smallest p of a family is multiplied by 3, so 0.01 shows as 0.01 (0.03).
        out += "  " + first + " vs " + second + ": LR " + printed("%.4g", pair.statistic) +
               ", two-sided p = " + p_text(pair.p_two_sided) + " (" +
               p_text(pair.p_two_sided_holm) + "); " + first +
               " greater p = " + p_text(pair.p_first_greater) + " (" +
               p_text(pair.p_first_greater_holm) + "); " + first +
               " less p = " + p_text(pair.p_first_less) + " (" + p_text(pair.p_first_less_holm) +
               ")\n";
    }
    return out;
}

} // namespace mutfreq
