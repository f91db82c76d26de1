/*
 * Results of comparing mutant fractions are rendered as text, delimited rows or JSON, by one
 * function for the two-sample Z test and one for the likelihood ratio comparison of several
 * subjects. Both choose the branch by output format and build the whole answer as a string. Small
 * helpers settle how a missing, infinite or bounded value looks, so that the equality test and the
 * pairs are worded alike. In the comparison, names are looked up by subject index, and shares and
 * contrasts are read by position beside subjects and pairs, so these lists must run parallel.
 */
#include "output/compare_writers.hpp"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "output/delimited_table.hpp"
#include "output/writers.hpp"

namespace mutfreq {
namespace {

using json = nlohmann::ordered_json;

// Shortest decimal that reads back to the same double; NaN (never expected) as NA.
std::string number(double value) {
    if (std::isnan(value)) {
        return "NA";
    }
    return shortest_decimal(value);
}

// The format must hold exactly one conversion, for a double. snprintf bounds the write, so a
// result longer than 63 characters is cut and does not overrun the buffer.
std::string printed(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

json json_number(double value) {
    // JSON has no way to write NaN or infinity, so both become null here; number() above replaces
    // NaN alone.
    return std::isfinite(value) ? json(value) : json(nullptr);
}

json json_optional(const std::optional<double> &value) {
    return value ? json_number(*value) : json(nullptr);
}

// [lower, upper], an end that is not a number (unbounded or unknown) null.
json json_interval(const interval &range) {
    // An interval with no lower bound and an upper end of 0.02 gives [null, 0.02]. JSON thus does
    // not tell an unbounded end from an unknown one, which the text output does through
    // end_text().
    return json::array({json_optional(range.lower.number()), json_optional(range.upper.number())});
}

json json_bound(bool bound) {
    // "upper" says that the p-value beside it is an upper bound and not an estimate.
    return bound ? json("upper") : json("none");
}

json json_contrast(const figure &c) {
    json out = json::object();
    out["estimate"] = json_optional(c.estimate);
    out["likelihood_interval"] = json_interval(likelihood_range(c));
    return out;
}

std::string row(const std::vector<std::string> &fields, output_format format) {
    std::string line;
    // Any format other than tsv gets a comma, so callers should come here with tsv or csv only.
    write_delimited_row(line, fields, format == output_format::tsv ? '\t' : ',');
    return line;
}

// p-values in text: 4 significant digits.
std::string p_text(double p) {
    return printed("%.4g", p);
}

// " +- SE" after a calibrated p-value; nothing when it was not simulated or is a bound (the SE of
// an estimate, which a bound is not).
std::string calibration_note(double se, int simulations, bool bound = false) {
    // With simulations at 0 the p-value did not come from draws and has no Monte Carlo error to
    // show. An error of 0.0031 prints as " +- 0.0031".
    return simulations > 0 && !bound ? " +- " + printed("%.2g", se) : std::string();
}

// "= p", or "<= p" where p is an upper bound (the Monte Carlo floor).
std::string p_relation(double p, bool bound) {
    // The relation is part of the text because a bound must not read as an equality: 0.0001 gives
    // "= 0.0001" or, as a bound, "<= 0.0001".
    return (bound ? "<= " : "= ") + p_text(p);
}

// A Holm-adjusted p-value in brackets' text: the value, "<= value" where it is a bound.
std::string holm_text(double p, bool bound) {
    return (bound ? "<= " : "") + p_text(p);
}

// Figures of the text output: 6 significant digits; an interval "lower to upper" with an end
// nothing bounds "unbounded" and one not known NA.
std::string figure_text(const std::optional<double> &value) {
    return value ? printed("%.6g", *value) : std::string("NA");
}
std::string end_text(const interval_end &end) {
    // Unboundedness has to be asked first: number() is empty for an unbounded end as well as for
    // an unknown one, and figure_text() would print NA for both.
    return end.is_unbounded() ? std::string("unbounded") : figure_text(end.number());
}
std::string interval_text(const interval &range) {
    return end_text(range.lower) + " to " + end_text(range.upper);
}
std::string level_text(double level) {
    // A level of 0.95 prints as "95%". %g drops trailing zeros and hides the rounding error of the
    // multiplication.
    return printed("%g%%", 100 * level);
}

// A ratio or difference with its interval; "no estimate" where it has none (a share of 0 below a
// ratio, or a share that is only bounded).
std::string contrast_text(const figure &c, double level) {
    // The interval is printed even when there is no estimate, since the data can still limit a
    // ratio or difference from one side.
    return (c.estimate ? figure_text(c.estimate) : std::string("no estimate")) + " (" +
           level_text(level) + " likelihood interval " + interval_text(likelihood_range(c)) + ")";
}

// After a calibrated two-sided p-value whose draws tied with the statistic: the p-value with every
// tie counted above it.
std::string tie_note(double p, double conservative, int simulations) {
    // The two p-values are compared as printed, not as doubles. 0.012341 and 0.012344 both read
    // 0.01234, so a note would only repeat the same figure; 0.0123 against 0.0150 gets one.
    if (simulations == 0 || p_text(p) == p_text(conservative)) {
        return "";
    }
    return " [ties counted above: " + p_text(conservative) + "]";
}

} // namespace

std::string format_z_comparison(const z_comparison &result, const std::array<double, 4> &values,
                                output_format format) {
    // The array holds fraction, standard error, fraction, standard error. All are doubles, so a
    // wrong order in the caller would compile and print without complaint.
    const auto [f1, se1, f2, se2] = values;
    switch (format) {
    case output_format::json: {
        json object = json::object();
        object["z"] = json_number(result.z);
        object["significance"] = json_number(result.significance);
        object["fraction_1"] = json_number(f1);
        object["se_1"] = json_number(se1);
        object["fraction_2"] = json_number(f2);
        object["se_2"] = json_number(se2);
        return object.dump() + "\n";
    }
    case output_format::tsv:
    case output_format::csv:
        // Header and values are two separate lists and must be kept in the same order by hand.
        return row({"z", "significance", "fraction_1", "se_1", "fraction_2", "se_2"}, format) +
               row({number(result.z), number(result.significance), number(f1), number(se1),
                    number(f2), number(se2)},
                   format);
    // These leave the switch for the text output below it; the other formats have returned by
    // then.
    case output_format::text:
    case output_format::classic: // not offered by compare
        break;
    }
    // The significance is printed in exponent form because a large negative Z makes it far too
    // small for the six decimals used for the other figures.
    return "fraction 1 " + printed("%f", f1) + " (SE " + printed("%f", se1) + "), fraction 2 " +
           printed("%f", f2) + " (SE " + printed("%f", se2) + ")\n" +
           "Z = " + printed("%lf", result.z) +
           "\nsignificance = " + printed("%E", result.significance) +
           "  (one-sided: P(N(0,1) <= Z))\n";
}

std::string format_fraction_comparison(const comparison_result &compared, output_format format) {
    const std::vector<std::string> &subjects = compared.subjects;
    const inference::fraction_comparison &result = compared.test;
    const auto name = [&](std::size_t i) { return subjects[i]; };
    if (format == output_format::json) {
        json object = json::object();
        // The member is left out, not set to null, when no measure is named.
        if (!compared.measure.empty()) {
            object["measure"] = compared.measure;
        }
        object["subjects"] = subjects;
        json all = json::object();
        all["statistic"] = json_number(result.statistic);
        all["df"] = result.df;
        all["p"] = json_number(result.p);
        all["p_mc_se"] = json_number(result.p_se);
        all["simulations"] = result.simulations;
        all["p_chi_square"] = json_number(result.p_chi_square);
        all["p_conservative"] = json_number(result.p_conservative);
        all["p_bound"] = json_bound(result.p_bound);
        all["common_fraction"] =
            result.common_fraction ? json_number(*result.common_fraction) : json(nullptr);
        object["equality"] = all;
        // Without a level no intervals were asked for, and "level", "fractions", "ratio" and
        // "difference" are then absent from the object. A reader has to test for the member, not
        // for null.
        if (result.level) {
            object["level"] = *result.level;
            json fractions = json::array();
            for (std::size_t i = 0; i < compared.shares.size(); ++i) {
                const figure &share = compared.shares[i];
                json entry = json::object();
                entry["subject"] = name(i);
                entry["estimate"] = json_optional(share.estimate);
                entry["likelihood_interval"] = json_interval(likelihood_range(share));
                // The cast makes this a JSON true or false whatever the element type of bound_only
                // is.
                entry["bound_only"] = static_cast<bool>(compared.bound_only[i]);
                fractions.push_back(entry);
            }
            object["fractions"] = fractions;
        }
        json pairs = json::array();
        // The index is needed as well as the pair, because contrasts[p] belongs to pairs[p].
        for (std::size_t p = 0; p < result.pairs.size(); ++p) {
            const inference::pair_test &pair = result.pairs[p];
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
            // One number of draws serves every test; it is repeated here so that a pair can be
            // read without the "equality" object.
            entry["simulations"] = result.simulations;
            entry["p_chi_square"] = json_number(pair.p_chi_square);
            entry["p_chi_square_first_greater"] = json_number(pair.p_chi_square_first_greater);
            entry["p_chi_square_first_less"] = json_number(pair.p_chi_square_first_less);
            entry["p_two_sided_conservative"] = json_number(pair.p_two_sided_conservative);
            entry["p_first_greater_conservative"] = json_number(pair.p_first_greater_conservative);
            entry["p_first_less_conservative"] = json_number(pair.p_first_less_conservative);
            // The raw and the Holm-adjusted p-values have separate flags, so a reader must take
            // the flag that belongs to the value used.
            entry["p_two_sided_bound"] = json_bound(pair.p_two_sided_bound);
            entry["p_two_sided_holm_bound"] = json_bound(pair.p_two_sided_holm_bound);
            entry["p_first_greater_bound"] = json_bound(pair.p_first_greater_bound);
            entry["p_first_greater_holm_bound"] = json_bound(pair.p_first_greater_holm_bound);
            entry["p_first_less_bound"] = json_bound(pair.p_first_less_bound);
            entry["p_first_less_holm_bound"] = json_bound(pair.p_first_less_holm_bound);
            if (result.level) {
                entry["ratio"] = json_contrast(compared.contrasts[p].ratio);
                entry["difference"] = json_contrast(compared.contrasts[p].difference);
            }
            pairs.push_back(entry);
        }
        object["pairs"] = pairs;
        // Subject names come from the input and may hold bytes that are not valid UTF-8. By
        // default dump() throws on these; `replace` writes the Unicode replacement character
        // instead. The indent of -1 keeps the object on one line.
        return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    }
    if (format == output_format::tsv || format == output_format::csv) {
        // The columns of TSV and CSV are the table's; they name no measure.
        return delimited_table(comparison_tables(compared).front(), format);
    }

    // Say what was compared where it is not the mutant fraction: a line above the rest.
    std::string out =
        compared.measure.empty() ? std::string() : "measure          " + compared.measure + "\n";
    // The labels at the start of these lines are padded to 17 characters so that the contents line
    // up; a new label should keep that width.
    out += "subjects         ";
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        // Names pass through escape_tsv here, in the fractions and in the pairs, so a subject is
        // spelled the same way throughout the text.
        out += (i > 0 ? ", " : "") + escape_tsv(subjects[i]);
    }
    out += "\n";
    if (result.level) {
        out += "fractions        each subject's estimate and " + level_text(*result.level) +
               " likelihood interval (the interval to cite)\n";
        std::vector<std::vector<std::string>> rows;
        for (std::size_t i = 0; i < compared.shares.size(); ++i) {
            const figure &share = compared.shares[i];
            const interval &range = likelihood_range(share);
            // Where a share is only bounded, its estimate and lower end are left out and the upper
            // end alone is given, so that a bound is not cited as an estimate.
            rows.push_back(
                {escape_tsv(name(i)),
                 compared.bound_only[i]
                     ? "not estimable (one-sided bound: at most " + end_text(range.upper) + ")"
                     : figure_text(share.estimate) + " (" + interval_text(range) + ")"});
        }
        aligned_table(out, rows);
    }
    // The calibrated p-value comes first, with its error and tie note, and the chi-square one last
    // for comparison. Without simulations both notes are empty strings and the line simply closes
    // up.
    out += "all equal        likelihood ratio " + printed("%.4g", result.statistic) + " on " +
           std::to_string(result.df) + " df, p " + p_relation(result.p, result.p_bound) +
           calibration_note(result.p_se, result.simulations, result.p_bound) +
           tie_note(result.p, result.p_conservative, result.simulations) +
           "; chi-square p = " + p_text(result.p_chi_square) + "\n";
    out += "common fraction  " +
           (result.common_fraction ? printed("%.6g", *result.common_fraction) : std::string("NA")) +
           "\n";
    // The smallest p-value B draws can give is 1 / (1 + B): 9999 draws give 0.0001. The 1.0 makes
    // the sum and the division floating point; in integers the result would be 0.
    if (result.simulations > 0) {
        out += "calibration      p-values from " + std::to_string(result.simulations) +
               " parametric-bootstrap draws under equal fractions per test (Monte Carlo SE "
               "after +-), draws tied with the statistic ranked at random (seed " +
               std::to_string(result.seed) + "); p <= " + p_text(1.0 / (1.0 + result.simulations)) +
               ": no draw as extreme, the smallest p-value the draws can give\n";
    }
    out += "pairs            p-values adjusted by Holm's method over all pairs, in brackets; "
           "\"p for A > B\" tests the alternative that A's fraction is the greater\n";
    for (std::size_t p = 0; p < result.pairs.size(); ++p) {
        const inference::pair_test &pair = result.pairs[p];
        const std::string first = escape_tsv(name(pair.first));
        const std::string second = escape_tsv(name(pair.second));
        // When this is 0, the calibration and tie notes below all come out empty.
        const int b = result.simulations;
        // Each of the three p-values is followed by its error and, in brackets, its Holm-adjusted
        // value. The tie note is given for the two-sided p-value only; the conservative one-sided
        // values are in the JSON output.
        out += "  " + first + " vs " + second + ": LR " + printed("%.4g", pair.statistic) +
               ", two-sided p " + p_relation(pair.p_two_sided, pair.p_two_sided_bound) +
               calibration_note(pair.p_two_sided_se, b, pair.p_two_sided_bound) +
               tie_note(pair.p_two_sided, pair.p_two_sided_conservative, b) + " (" +
               holm_text(pair.p_two_sided_holm, pair.p_two_sided_holm_bound) + "); p for " + first +
               " > " + second + " " + p_relation(pair.p_first_greater, pair.p_first_greater_bound) +
               calibration_note(pair.p_first_greater_se, b, pair.p_first_greater_bound) + " (" +
               holm_text(pair.p_first_greater_holm, pair.p_first_greater_holm_bound) + "); p for " +
               first + " < " + second + " " +
               p_relation(pair.p_first_less, pair.p_first_less_bound) +
               calibration_note(pair.p_first_less_se, b, pair.p_first_less_bound) + " (" +
               holm_text(pair.p_first_less_holm, pair.p_first_less_holm_bound) +
               "); chi-square two-sided p = " + p_text(pair.p_chi_square) + "\n";
        // contrasts is indexed only when a level is set, the same condition as in the JSON branch.
        // Both contrasts run from first to second, so a ratio above 1 and a difference above 0
        // point to the first subject as the greater.
        if (result.level) {
            out += "    ratio " + first + " / " + second + " " +
                   contrast_text(compared.contrasts[p].ratio, *result.level) + "\n";
            out += "    difference " + first + " - " + second + " " +
                   contrast_text(compared.contrasts[p].difference, *result.level) + "\n";
        }
    }
    return out;
}

} // namespace mutfreq
