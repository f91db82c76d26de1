/*
 * Turns the result of a comparison into one complete string in the requested format; nothing is
 * written to a stream here. Both public functions choose by format: JSON is built as an ordered
 * object and dumped, TSV and CSV rows are lists of strings that share one row helper, and the
 * remaining formats get the text report. Numbers take two paths: the machine formats carry full
 * precision with a marker for undefined values, while text is rounded by printf formats. Column
 * names and row values are matched by position alone, so they have to change together.
 */
#include "output/compare_writers.hpp"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "output/writers.hpp"

namespace mutfreq {
namespace {

using json = nlohmann::ordered_json;

// Header of the delimited file form. The `all` row and the pair rows list their values by position
// and nothing checks the match, so a column added here needs a field at the same place in both:
// the sixth name, p_two_sided, takes result.p in the one and pair.p_two_sided in the other.
// Appending at the end keeps the positions of the existing columns for scripts that read by index.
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
                                          "p_first_less_holm",
                                          "p_two_sided_mc_se",
                                          "p_first_greater_mc_se",
                                          "p_first_less_mc_se",
                                          "simulations",
                                          "p_chi_square",
                                          "p_chi_square_first_greater",
                                          "p_chi_square_first_less",
                                          "p_two_sided_conservative",
                                          "p_first_greater_conservative",
                                          "p_first_less_conservative"};

// Shortest decimal that reads back to the same double; NaN (never expected) as NA.
std::string number(double value) {
    // Only NaN is caught here; an infinity goes on to shortest_decimal, whereas json_number turns
    // both into null.
    if (std::isnan(value)) {
        return "NA";
    }
    return shortest_decimal(value);
}

// Formats one double; the format must consume exactly that one argument. The buffer holds 63
// characters and the terminator, and snprintf cuts what is longer. %f prints all integer digits,
// so with its point and six decimals it reaches that limit at magnitudes of about 1e56.
std::string printed(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// JSON has no literal for NaN or infinity, so both become null.
json json_number(double value) {
    return std::isfinite(value) ? json(value) : json(nullptr);
}

// Any format but tsv gets the comma, so this is for tsv and csv only. The callers join rows with
// nothing in between, so the line end has to come from write_delimited_row.
std::string row(const std::vector<std::string> &fields, output_format format) {
    std::string line;
    write_delimited_row(line, fields, format == output_format::tsv ? '\t' : ',');
    return line;
}

// p-values in text: 4 significant digits.
std::string p_text(double p) {
    return printed("%.4g", p);
}

// " +- SE" after a calibrated p-value; nothing when it was not simulated.
std::string calibration_note(double se, int simulations) {
    return simulations > 0 ? " +- " + printed("%.2g", se) : std::string();
}

// After a calibrated two-sided p-value whose draws tied with the statistic: the p-value with every
// tie counted above it.
std::string tie_note(double p, double conservative, int simulations) {
    // The two values are compared as printed, not as doubles: 0.012341 and 0.012344 both print as
    // 0.01234, so the note would show no difference and is left out. With 0.01234 and 0.01301 it
    // reads [ties counted above: 0.01301].
    if (simulations == 0 || p_text(p) == p_text(conservative)) {
        return "";
    }
    return " [ties counted above: " + p_text(conservative) + "]";
}

} // namespace

std::string format_z_comparison(const z_comparison &result, const std::array<double, 4> &values,
                                output_format format) {
    // Bound by position: an array in another order would be mislabelled without any error.
    const auto [f1, se1, f2, se2] = values;
    // The machine formats return from inside the switch; text and classic break out of it to the
    // report below. Without a default case, a compiler that checks switches over enums can point
    // here when a format is added.
    switch (format) {
    case output_format::json: {
        json object = json::object();
        object["z"] = json_number(result.z);
        object["significance"] = json_number(result.significance);
        object["fraction_1"] = json_number(f1);
        object["se_1"] = json_number(se1);
        object["fraction_2"] = json_number(f2);
        object["se_2"] = json_number(se2);
        // The keys are literals and the values numbers or null, so the strict default dump cannot
        // meet invalid UTF-8 here, unlike the file form with its subject names.
        return object.dump() + "\n";
    }
    case output_format::tsv:
    case output_format::csv:
        return row({"z", "significance", "fraction_1", "se_1", "fraction_2", "se_2"}, format) +
               row({number(result.z), number(result.significance), number(f1), number(se1),
                    number(f2), number(se2)},
                   format);
    case output_format::text:
    case output_format::classic: // not offered by compare
        break;
    }
    // In printf %lf means the same as %f, so a Z of -1.959963985 prints as -1.959964, and its
    // significance of 0.025 as 2.500000E-02.
    return "fraction 1 " + printed("%f", f1) + " (SE " + printed("%f", se1) + "), fraction 2 " +
           printed("%f", f2) + " (SE " + printed("%f", se2) + ")\n" +
           "Z = " + printed("%lf", result.z) +
           "\nsignificance = " + printed("%E", result.significance) +
           "  (one-sided: P(N(0,1) <= Z))\n";
}

// Renders the test over all subjects first and then the pairs, in the order result.pairs holds
// them. Pairs name their subjects by zero-based index, and the lookup is not range-checked, so
// `subjects` must have the order and length the comparison was made with.
std::string format_fraction_comparison(const std::vector<std::string> &subjects,
                                       const inference::fraction_comparison &result,
                                       output_format format) {
    const auto name = [&](std::size_t i) { return subjects[i]; };
    if (format == output_format::json) {
        json object = json::object();
        object["subjects"] = subjects;
        json all = json::object();
        all["statistic"] = json_number(result.statistic);
        all["df"] = result.df;
        all["p"] = json_number(result.p);
        all["p_mc_se"] = json_number(result.p_se);
        all["simulations"] = result.simulations;
        all["p_chi_square"] = json_number(result.p_chi_square);
        all["p_conservative"] = json_number(result.p_conservative);
        // The common fraction is optional: without one it is null here and NA in the text report.
        // The delimited formats have no column for it.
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
            entry["p_two_sided_mc_se"] = json_number(pair.p_two_sided_se);
            entry["p_first_greater_mc_se"] = json_number(pair.p_first_greater_se);
            entry["p_first_less_mc_se"] = json_number(pair.p_first_less_se);
            // The number of draws belongs to the whole result, so every pair repeats the same
            // figure; 0 means that nothing was simulated.
            entry["simulations"] = result.simulations;
            entry["p_chi_square"] = json_number(pair.p_chi_square);
            entry["p_chi_square_first_greater"] = json_number(pair.p_chi_square_first_greater);
            entry["p_chi_square_first_less"] = json_number(pair.p_chi_square_first_less);
            entry["p_two_sided_conservative"] = json_number(pair.p_two_sided_conservative);
            entry["p_first_greater_conservative"] = json_number(pair.p_first_greater_conservative);
            entry["p_first_less_conservative"] = json_number(pair.p_first_less_conservative);
            pairs.push_back(entry);
        }
        object["pairs"] = pairs;
        // The indent of -1 keeps the object on one line. The replace handler writes U+FFFD for
        // bytes of a subject name that are not valid UTF-8, where the default handler would throw.
        return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    }
    if (format == output_format::tsv || format == output_format::csv) {
        std::string out = row(COLUMNS, format);
        // The overall test uses the two-sided columns: its p-value, Monte Carlo SE, chi-square
        // p-value and conservative p-value stand where a pair has its two-sided ones. Holm
        // adjustment, signed root and one-sided figures apply to pairs only and are NA.
        out += row({"all",
                    "",
                    "",
                    number(result.statistic),
                    std::to_string(result.df),
                    number(result.p),
                    "NA",
                    "NA",
                    "NA",
                    "NA",
                    "NA",
                    "NA",
                    number(result.p_se),
                    "NA",
                    "NA",
                    std::to_string(result.simulations),
                    number(result.p_chi_square),
                    "NA",
                    "NA",
                    number(result.p_conservative),
                    "NA",
                    "NA"},
                   format);
        for (const inference::pair_test &pair : result.pairs) {
            // The likelihood ratio test of two fractions has one degree of freedom, hence the
            // literal 1 where the `all` row prints result.df.
            out += row({"pair",
                        name(pair.first),
                        name(pair.second),
                        number(pair.statistic),
                        "1",
                        number(pair.p_two_sided),
                        number(pair.p_two_sided_holm),
                        number(pair.signed_root),
                        number(pair.p_first_greater),
                        number(pair.p_first_greater_holm),
                        number(pair.p_first_less),
                        number(pair.p_first_less_holm),
                        number(pair.p_two_sided_se),
                        number(pair.p_first_greater_se),
                        number(pair.p_first_less_se),
                        std::to_string(result.simulations),
                        number(pair.p_chi_square),
                        number(pair.p_chi_square_first_greater),
                        number(pair.p_chi_square_first_less),
                        number(pair.p_two_sided_conservative),
                        number(pair.p_first_greater_conservative),
                        number(pair.p_first_less_conservative)},
                       format);
        }
        return out;
    }

    std::string out = "subjects         ";
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        out += (i > 0 ? ", " : "") + escape_tsv(subjects[i]);
    }
    // With 1000 draws, p = 0.0123 and an SE of 0.0035 this reads "p = 0.0123 +- 0.0035; chi-square
    // p = ...". With 0 draws both notes are empty and the semicolon follows the p-value directly.
    out += "\nall equal        likelihood ratio " + printed("%.4g", result.statistic) + " on " +
           std::to_string(result.df) + " df, p = " + p_text(result.p) +
           calibration_note(result.p_se, result.simulations) +
           tie_note(result.p, result.p_conservative, result.simulations) +
           "; chi-square p = " + p_text(result.p_chi_square) + "\n";
    out += "common fraction  " +
           (result.common_fraction ? printed("%.6g", *result.common_fraction) : std::string("NA")) +
           "\n";
    // Printed only when draws were made, as the seed and the +- notes mean nothing otherwise. Of
    // the formats here, only text reports the seed.
    if (result.simulations > 0) {
        out += "calibration      p-values from " + std::to_string(result.simulations) +
               " parametric-bootstrap draws under equal fractions per test (Monte Carlo SE "
               "after +-), draws tied with the statistic ranked at random (seed " +
               std::to_string(result.seed) + ")\n";
    }
    out += "pairs            p-values adjusted by Holm's method over all pairs, in brackets\n";
    for (const inference::pair_test &pair : result.pairs) {
        const std::string first = escape_tsv(name(pair.first));
        const std::string second = escape_tsv(name(pair.second));
        const int b = result.simulations;
        // The value in round brackets after each p-value is its Holm adjustment. The tie note
        // follows the two-sided p-value only; the conservative one-sided values are found in the
        // JSON and delimited output.
        out += "  " + first + " vs " + second + ": LR " + printed("%.4g", pair.statistic) +
               ", two-sided p = " + p_text(pair.p_two_sided) +
               calibration_note(pair.p_two_sided_se, b) +
               tie_note(pair.p_two_sided, pair.p_two_sided_conservative, b) + " (" +
               p_text(pair.p_two_sided_holm) + "); " + first +
               " greater p = " + p_text(pair.p_first_greater) +
               calibration_note(pair.p_first_greater_se, b) + " (" +
               p_text(pair.p_first_greater_holm) + "); " + first +
               " less p = " + p_text(pair.p_first_less) +
               calibration_note(pair.p_first_less_se, b) + " (" + p_text(pair.p_first_less_holm) +
               "); chi-square two-sided p = " + p_text(pair.p_chi_square) + "\n";
    }
    return out;
}

} // namespace mutfreq
