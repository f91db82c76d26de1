/*
 * Renders one subject's spectrum results in three forms: a block of aligned text, an ordered JSON
 * object and the plain struct the HTML report takes. The three entry points are independent of one
 * another and only read the results; the text one appends to the caller's string. Text and JSON
 * take their lineage figures from the shared list lineage_figures() and their allele rows from
 * spectrum_allele_fields(), while the report form names each member by hand. A missing value is
 * "NA", "no interval" or "none seen" in text and null in JSON.
 */
#include "output/spectrum_writers.hpp"

#include <cmath>
#include <cstdio>

#include "analysis/result_tables.hpp"
#include "analysis/subject_figures.hpp"
#include "output/field_views.hpp"
#include "output/writers.hpp"

namespace mutfreq {
namespace {

using json = nlohmann::ordered_json;
using inference::spectrum_figure;

// Keeps six significant digits, so 0.12345678 prints as 0.123457.
std::string number(const std::optional<double> &value) {
    if (!value) {
        return "NA";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", *value);
    return text;
}

// A change in repeats with its sign.
std::string signed_number(double value) {
    // The + flag writes the sign of a gain too: 2 gives "+2" and -1.5 gives "-1.5".
    char text[32];
    std::snprintf(text, sizeof text, "%+.6g", value);
    return text;
}

// An end nothing bounds is "unbounded"; one not known NA.
std::string end_text(const interval_end &end) {
    return end.is_unbounded() ? std::string("unbounded") : number(end.number());
}

// The two parts are tested separately, so a figure without an estimate can still show its
// interval, as in "NA (0 to 0.02)".
std::string figure_text(const spectrum_figure &f) {
    std::string text = number(f.estimate);
    if (f.likelihood_interval) {
        text += " (" + end_text(f.likelihood_interval->lower) + " to " +
                end_text(f.likelihood_interval->upper) + ")";
    } else {
        text += " (no interval)";
    }
    return text;
}

std::string largest_text(const std::optional<inference::largest_change> &largest) {
    return largest
               ? signed_number(largest->repeats) + " (size " + std::to_string(largest->size) + ")"
               : std::string("none seen");
}

// The level is a fraction: 0.95 prints as "95%".
std::string level_text(double level) {
    char text[32];
    std::snprintf(text, sizeof text, "%g%%", 100 * level);
    return text;
}

// [lower, upper] with an end that is not a number (unbounded, or not known) as null.
json pair(const interval &range) {
    // Unbounded and unknown ends both become null here, so a reader of the JSON cannot tell them
    // apart as a reader of the text can.
    const auto end = [](const interval_end &e) {
        return e.is_number() ? json(e.extended()) : json(nullptr);
    };
    return json::array({end(range.lower), end(range.upper)});
}

// Both keys are written even when their value is missing, so a consumer can rely on them being
// there.
json figure_json(const spectrum_figure &f) {
    json object = json::object();
    object["estimate"] = f.estimate ? json(*f.estimate) : json(nullptr);
    object["likelihood_interval"] =
        f.likelihood_interval ? pair(*f.likelihood_interval) : json(nullptr);
    return object;
}

json largest_json(const std::optional<inference::largest_change> &largest) {
    json object = json::object();
    object["estimate"] = largest ? json(largest->repeats) : json(nullptr);
    object["size"] = largest ? json(largest->size) : json(nullptr);
    object["likelihood_interval"] = nullptr;
    return object;
}

} // namespace

void spectrum_text(std::string &out, const inference::spectrum_results &s) {
    std::string head = "repeat unit " + number(s.settings.repeat_unit) + " bp";
    if (s.settings.stutter) {
        head += "; stutter window " + number(s.settings.stutter->lowest) + " to " +
                number(s.settings.stutter->highest) + " repeats";
    }
    out += "spectrum";
    // Pads the 8 letters of "spectrum" with 9 spaces to the 17 columns of the subject block's
    // labels (LABEL_WIDTH in text_writer.cpp); the "note" lines below are padded to the same
    // column by hand. Change all of them together.
    out.append(17 - 8, ' ');
    out += head + "; " + level_text(s.level) + " likelihood intervals\n";

    std::vector<std::vector<std::string>> mutants =
        field_table(spectrum_allele_fields(), s, s.alleles, true);
    // This row has a single cell; aligned_table accepts rows of unequal length.
    if (s.alleles.empty()) {
        mutants.push_back({"none seen"});
    }
    aligned_table(out, mutants);

    // One column per lineage and one for the whole subject, which has the two fractions only.
    std::vector<std::vector<std::string>> table = {{"lineage of"}};
    for (const inference::lineage_spectrum &l : s.lineages) {
        table[0].push_back(std::to_string(l.progenitor));
    }
    table[0].push_back("whole subject");
    // Each pass adds one row: the label, a cell per lineage in the order of the header, then the
    // whole subject's cell. With two lineages that makes four cells.
    for (const lineage_figure &f : lineage_figures()) {
        table.push_back({f.label});
        for (const inference::lineage_spectrum &l : s.lineages) {
            table.back().push_back(figure_text(l.*f.member));
        }
        // The comparison goes by the figure's name, so renaming either fraction in
        // lineage_figures() would turn its whole-subject cell into "-" without an error.
        const std::string column = f.name;
        table.back().push_back(column == "expansion_fraction" ? figure_text(s.expansion_fraction)
                               : column == "contraction_fraction"
                                   ? figure_text(s.contraction_fraction)
                                   : "-");
    }
    // Both rows are added before they are filled, so the expansion row is at size() - 2 and the
    // contraction row at back(). A row pushed in between would shift the cells into the wrong
    // rows.
    table.push_back({"largest expansion"});
    table.push_back({"largest contraction"});
    for (const inference::lineage_spectrum &l : s.lineages) {
        table[table.size() - 2].push_back(largest_text(l.largest_expansion));
        table.back().push_back(largest_text(l.largest_contraction));
    }
    table[table.size() - 2].push_back("-");
    table.back().push_back("-");
    aligned_table(out, table);
    for (const std::string &note : finding_texts(s.notes)) {
        out += "note             " + note + "\n";
    }
}

// Keys come out in the order they are assigned, because the object is an ordered_json; moving a
// line changes the output.
json spectrum_json(const inference::spectrum_results &s) {
    json object = json::object();
    object["repeat_unit"] = s.settings.repeat_unit;
    object["stutter_window"] =
        s.settings.stutter ? json::array({s.settings.stutter->lowest, s.settings.stutter->highest})
                           : json(nullptr);
    object["expansion_fraction"] = figure_json(s.expansion_fraction);
    object["contraction_fraction"] = figure_json(s.contraction_fraction);
    json lineages = json::array();
    for (const inference::lineage_spectrum &l : s.lineages) {
        json entry = json::object();
        entry["progenitor"] = l.progenitor;
        for (const lineage_figure &f : lineage_figures()) {
            // The figure's name is the JSON key, so renaming one in lineage_figures() changes the
            // format for its readers.
            entry[f.name] = figure_json(l.*f.member);
        }
        entry["largest_expansion"] = largest_json(l.largest_expansion);
        entry["largest_contraction"] = largest_json(l.largest_contraction);
        lineages.push_back(entry);
    }
    object["lineages"] = lineages;
    object["alleles"] = rows_array(spectrum_allele_fields(), s, s.alleles);
    object["notes"] = finding_texts(s.notes);
    return object;
}

report_spectrum make_report_spectrum(const inference::spectrum_results &s) {
    const auto figure = [](const spectrum_figure &f) {
        return report_spectrum_figure{f.estimate, f.likelihood_interval};
    };
    report_spectrum r;
    r.repeat_unit = s.settings.repeat_unit;
    // The two bounds are set only when this flag is true, so test it before reading them.
    r.has_stutter_window = s.settings.stutter.has_value();
    if (s.settings.stutter) {
        r.stutter_lowest = s.settings.stutter->lowest;
        r.stutter_highest = s.settings.stutter->highest;
    }
    for (const inference::lineage_spectrum &l : s.lineages) {
        // The values are matched by position. Most are figures of the same type, so swapping two
        // would still compile and show them under the wrong headings. A figure added to
        // lineage_figures() must also be added here by hand.
        r.lineages.push_back(
            {std::to_string(l.progenitor), figure(l.fraction), figure(l.expansion_fraction),
             figure(l.contraction_fraction), figure(l.expansion_share), figure(l.mean_change),
             figure(l.expansion_change), figure(l.contraction_change),
             largest_text(l.largest_expansion), largest_text(l.largest_contraction)});
    }
    for (const inference::spectrum_allele &a : s.alleles) {
        r.points.push_back({std::to_string(a.size), a.lineage, a.change_repeats, a.stutter,
                            a.rate.estimate, a.rate.likelihood_interval});
    }
    r.expansion_fraction = figure(s.expansion_fraction);
    r.contraction_fraction = figure(s.contraction_fraction);
    r.notes = finding_texts(s.notes);
    return r;
}

} // namespace mutfreq
