/*
 * Writes the spectrum of mutant changes of one subject in four forms: aligned text, a JSON object,
 * cells for delimited tables and plain values for the HTML report. The FIGURES table sets which
 * lineage figures appear, and in what order, in the first three; the report values are listed by
 * hand. Header and cells of a delimited table come from separate functions and are matched by
 * position alone, so they must walk through the figures in the same order. Text is rounded to 6
 * significant digits, while cells use shortest_decimal. What is absent becomes NA in cells and
 * null in JSON.
 */
#include "output/spectrum_writers.hpp"

#include <cmath>
#include <cstdio>

#include "output/writers.hpp"

namespace mutfreq {
namespace {

using json = nlohmann::ordered_json;
using inference::spectrum_figure;

// Rounds for a reader: 0.0123456789 becomes 0.0123457. A plain double converts to the optional, so
// interval ends can be passed directly. At 6 digits even the longest exponent form fits well
// within the buffer.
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
    // The plus is always printed, so a gain of 3 repeats reads +3 beside a loss of -2.5.
    char text[32];
    std::snprintf(text, sizeof text, "%+.6g", value);
    return text;
}

// Gives for example "0.012 (0.008 to 0.017)". The estimate and the interval are tested apart, so a
// missing estimate shows as NA and can still be followed by an interval.
std::string figure_text(const spectrum_figure &f) {
    std::string text = number(f.estimate);
    if (f.likelihood_interval) {
        text += " (" + number(f.likelihood_interval->lower) + " to " +
                number(f.likelihood_interval->upper) + ")";
    } else {
        text += " (no interval)";
    }
    return text;
}

// The change in repeats comes with the allele's size, as in "+5 (size 135)". The HTML report uses
// the same text, so a change of wording here shows up there too.
std::string largest_text(const std::optional<inference::largest_change> &largest) {
    return largest
               ? signed_number(largest->repeats) + " (size " + std::to_string(largest->size) + ")"
               : std::string("none seen");
}

// The level is a fraction: 0.95 gives "95%" and 0.999 gives "99.9%".
std::string level_text(double level) {
    char text[32];
    std::snprintf(text, sizeof text, "%g%%", 100 * level);
    return text;
}

// [lower, upper] with an end the likelihood does not bound as null.
json pair(const inference::interval &range) {
    // JSON has no number for infinity or NaN, so either one becomes null. Null inside the pair
    // means an open end, while null in place of the whole pair means no interval.
    const auto end = [](double x) { return std::isfinite(x) ? json(x) : json(nullptr); };
    return json::array({end(range.lower), end(range.upper)});
}

// Both members are present even when empty, so a script can read them without first testing for
// the key.
json figure_json(const spectrum_figure &f) {
    json object = json::object();
    object["estimate"] = f.estimate ? json(*f.estimate) : json(nullptr);
    object["likelihood_interval"] =
        f.likelihood_interval ? pair(*f.likelihood_interval) : json(nullptr);
    return object;
}

// Has the members of figure_json plus the size, so that both kinds can be read alike. The interval
// is null in every case, as a largest observed change carries none here.
json largest_json(const std::optional<inference::largest_change> &largest) {
    json object = json::object();
    object["estimate"] = largest ? json(largest->repeats) : json(nullptr);
    object["size"] = largest ? json(largest->size) : json(nullptr);
    object["likelihood_interval"] = nullptr;
    return object;
}

// The figures of a lineage in the order of the columns and the text table.
struct named_figure {
    // Ties a figure's name in the outputs to the field it is read from, so that one loop can serve
    // all lineages. The pointer to member is applied to a lineage with .* and picks the same field
    // in each.
    const char *column;
    const char *label;
    const spectrum_figure inference::lineage_spectrum::*member;
};

// A new entry adds a row to the text, a member to the JSON and three columns per lineage to both
// the header and the cells. It doesn't reach make_report_spectrum. Renaming a column changes the
// output's keys and can break the comparison by name in spectrum_text. The leading spaces of two
// labels indent them under the mean change.
const named_figure FIGURES[] = {
    {"fraction", "mutant fraction", &inference::lineage_spectrum::fraction},
    {"expansion_fraction", "expansion fraction", &inference::lineage_spectrum::expansion_fraction},
    {"contraction_fraction", "contraction fraction",
     &inference::lineage_spectrum::contraction_fraction},
    {"expansion_share", "expansion share", &inference::lineage_spectrum::expansion_share},
    {"mean_change", "mean change (repeats)", &inference::lineage_spectrum::mean_change},
    {"expansion_change", "  expansion part", &inference::lineage_spectrum::expansion_change},
    {"contraction_change", "  contraction part", &inference::lineage_spectrum::contraction_change},
};

const char *allele_direction(const inference::spectrum_allele &a) {
    return inference::direction_name(a.direction);
}

// Returns three cells in every case, for estimate, lower and upper, because a shorter result would
// shift the columns after it. An empty argument stands for a lineage the subject doesn't have; a
// figure without an interval keeps its estimate and has NA for both ends.
std::vector<std::string> figure_cells(const std::optional<spectrum_figure> &f) {
    if (!f) {
        return {"NA", "NA", "NA"};
    }
    // An open end is written as Inf or -Inf, which keeps it apart from NA, the sign of no
    // interval.
    const auto end = [](double x) {
        return std::isfinite(x) ? shortest_decimal(x) : std::string(x > 0 ? "Inf" : "-Inf");
    };
    return {shortest_decimal(f->estimate),
            f->likelihood_interval ? end(f->likelihood_interval->lower) : "NA",
            f->likelihood_interval ? end(f->likelihood_interval->upper) : "NA"};
}

} // namespace

void spectrum_text(std::string &out, const inference::spectrum_results &s) {
    std::string head = "repeat unit " + number(s.settings.repeat_unit) + " bp";
    if (s.settings.stutter) {
        head += "; stutter window " + number(s.settings.stutter->lowest) + " to " +
                number(s.settings.stutter->highest) + " repeats";
    }
    out += "spectrum";
    // Pads the 8 letters of the label to the 17 characters of the label column.
    out.append(17 - 8, ' ');
    out += head + "; " + level_text(s.level) + " likelihood intervals\n";

    // The first row is the header; each mutant adds a row with the same seven cells.
    std::vector<std::vector<std::string>> mutants = {
        {"mutant", "lineage", "change (bp)", "change (repeats)", "direction", "rate", "interval"}};
    for (const inference::spectrum_allele &a : s.alleles) {
        // The lineage is an index into the list of lineages, and negative when the allele belongs
        // to none. It must be tested before use; the text shows the size of the progenitor, not
        // the index.
        const std::string lineage =
            a.lineage < 0 ? "-" : std::to_string(s.lineages[a.lineage].progenitor);
        std::string direction = allele_direction(a);
        if (a.stutter) {
            direction += ", stutter window";
        }
        const std::string upper = std::isfinite(a.rate.likelihood_interval.upper)
                                      ? number(a.rate.likelihood_interval.upper)
                                      : std::string("unbounded");
        mutants.push_back({std::to_string(a.size), lineage, signed_number(a.change_bp),
                           signed_number(a.change_repeats), direction, number(a.rate.estimate),
                           number(a.rate.likelihood_interval.lower) + " to " + upper});
    }
    // A single cell under the header tells the reader that the search found nothing, instead of
    // leaving a bare header.
    if (s.alleles.empty()) {
        mutants.push_back({"none seen"});
    }
    aligned_table(out, mutants);

    // One column per lineage and one for the whole subject, which has the two fractions only.
    std::vector<std::vector<std::string>> table = {{"lineage of"}};
    // Sets the width that the later rows must keep: a label, one cell per lineage and one for the
    // whole subject, so four cells with two lineages.
    for (const inference::lineage_spectrum &l : s.lineages) {
        table[0].push_back(std::to_string(l.progenitor));
    }
    table[0].push_back("whole subject");
    for (const named_figure &f : FIGURES) {
        table.push_back({f.label});
        for (const inference::lineage_spectrum &l : s.lineages) {
            table.back().push_back(figure_text(l.*f.member));
        }
        // Made a string so that == compares the letters; on two char pointers it would compare
        // addresses.
        const std::string column = f.column;
        table.back().push_back(column == "expansion_fraction" ? figure_text(s.expansion_fraction)
                               : column == "contraction_fraction"
                                   ? figure_text(s.contraction_fraction)
                                   : "-");
    }
    // Both rows are added before either is filled, so one loop can fill them together: size() - 2
    // is the expansion row and back() the contraction row. A row added in between would break
    // this.
    table.push_back({"largest expansion"});
    table.push_back({"largest contraction"});
    for (const inference::lineage_spectrum &l : s.lineages) {
        table[table.size() - 2].push_back(largest_text(l.largest_expansion));
        table.back().push_back(largest_text(l.largest_contraction));
    }
    table[table.size() - 2].push_back("-");
    table.back().push_back("-");
    aligned_table(out, table);
    for (const std::string &note : s.notes) {
        out += "note             " + note + "\n";
    }
}

// The ordered JSON type keeps members in the order they are added, so the order of these
// statements is the order in the output.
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
        // The column names serve as keys here, so the JSON and the delimited tables share one
        // vocabulary.
        for (const named_figure &f : FIGURES) {
            entry[f.column] = figure_json(l.*f.member);
        }
        entry["largest_expansion"] = largest_json(l.largest_expansion);
        entry["largest_contraction"] = largest_json(l.largest_contraction);
        lineages.push_back(entry);
    }
    object["lineages"] = lineages;
    json alleles = json::array();
    for (const inference::spectrum_allele &a : s.alleles) {
        json entry = json::object();
        entry["size"] = a.size;
        // Written as the progenitor's size, which can be looked up among the lineages above; the
        // internal index would mean nothing to a script.
        entry["lineage"] = a.lineage < 0 ? json(nullptr) : json(s.lineages[a.lineage].progenitor);
        entry["change_bp"] = a.change_bp;
        entry["change_repeats"] = a.change_repeats;
        entry["direction"] = allele_direction(a);
        entry["stutter"] = a.stutter;
        entry["rate"] = a.rate.estimate ? json(*a.rate.estimate) : json(nullptr);
        entry["rate_likelihood_interval"] = pair(a.rate.likelihood_interval);
        alleles.push_back(entry);
    }
    object["alleles"] = alleles;
    object["notes"] = s.notes;
    return object;
}

// Built once, on the first call, and then shared; the initialisation of a static local is
// thread-safe. The count is fixed: 2 settings, 6 cells for the whole subject, 24 for each of two
// lineages (the progenitor, 7 figures of 3 cells, 2 largest changes) and 2 lists of sizes, so 58.
const std::vector<std::string> &spectrum_subject_columns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> c = {"repeat_unit", "stutter_window"};
        // The prefix keeps the whole subject's fractions apart from those of the lineages, which
        // have the same names after lineage1_ or lineage2_.
        for (const char *name : {"expansion_fraction", "contraction_fraction"}) {
            c.push_back(std::string("spectrum_") + name);
            c.push_back(std::string("spectrum_") + name + "_lower");
            c.push_back(std::string("spectrum_") + name + "_upper");
        }
        // There are two blocks whatever the subject has, since one header serves all subjects of a
        // table.
        for (const char *lineage : {"lineage1_", "lineage2_"}) {
            c.push_back(std::string(lineage) + "progenitor");
            for (const named_figure &f : FIGURES) {
                c.push_back(lineage + std::string(f.column));
                c.push_back(lineage + std::string(f.column) + "_lower");
                c.push_back(lineage + std::string(f.column) + "_upper");
            }
            c.push_back(std::string(lineage) + "largest_expansion");
            c.push_back(std::string(lineage) + "largest_contraction");
        }
        c.push_back("stutter_sizes");
        c.push_back("equidistant_sizes");
        return c;
    }();
    return columns;
}

// Follows spectrum_subject_columns step by step; a change to one needs the same change in the
// other. A subject without a spectrum takes its width from the header, so its row of NA stays
// aligned.
std::vector<std::string> spectrum_subject_cells(const subject_result &result) {
    if (!result.spectrum) {
        return std::vector<std::string>(spectrum_subject_columns().size(), "NA");
    }
    const inference::spectrum_results &s = *result.spectrum;
    // The stutter window takes one cell, with its two ends joined by a colon, as in -1:1.
    std::vector<std::string> row = {shortest_decimal(s.settings.repeat_unit),
                                    s.settings.stutter
                                        ? shortest_decimal(s.settings.stutter->lowest) + ":" +
                                              shortest_decimal(s.settings.stutter->highest)
                                        : "NA"};
    const auto add = [&](const std::vector<std::string> &cells) {
        row.insert(row.end(), cells.begin(), cells.end());
    };
    add(figure_cells(s.expansion_fraction));
    add(figure_cells(s.contraction_fraction));
    // Fixed at two to match the header. With one lineage, the second round adds 24 cells of NA
    // instead of stopping early.
    for (std::size_t l = 0; l < 2; ++l) {
        const inference::lineage_spectrum *lineage =
            l < s.lineages.size() ? &s.lineages[l] : nullptr;
        row.push_back(lineage ? std::to_string(lineage->progenitor) : "NA");
        for (const named_figure &f : FIGURES) {
            add(figure_cells(lineage ? std::optional<spectrum_figure>(lineage->*f.member)
                                     : std::nullopt));
        }
        // The lambda guards against a missing change, but it cannot guard its own argument: the
        // test of the lineage in the two calls below is what prevents reading through a null
        // pointer.
        const auto largest = [&](const std::optional<inference::largest_change> &c) {
            return lineage && c ? shortest_decimal(c->repeats) : std::string("NA");
        };
        row.push_back(lineage ? largest(lineage->largest_expansion) : "NA");
        row.push_back(lineage ? largest(lineage->largest_contraction) : "NA");
    }
    std::string stutter, equidistant;
    for (const inference::spectrum_allele &a : s.alleles) {
        // The stutter window goes first: an allele that is in it and also equidistant is listed
        // under stutter only, so no allele is in both lists.
        if (a.stutter || a.direction == inference::change_direction::equidistant) {
            std::string &list = a.stutter ? stutter : equidistant;
            if (!list.empty()) {
                list += ';';
            }
            list += std::to_string(a.size);
        }
    }
    // A list without sizes is an empty field and not NA: the spectrum was made and found none. NA
    // stands for no spectrum at all.
    row.push_back(stutter);
    row.push_back(equidistant);
    return row;
}

const std::vector<std::string> &spectrum_allele_columns() {
    static const std::vector<std::string> columns = {"lineage", "change_bp", "change_repeats",
                                                     "direction", "stutter"};
    return columns;
}

// The cells of one allele in the order of spectrum_allele_columns. The same five cells come back
// on every path.
std::vector<std::string> spectrum_allele_cells(const subject_result &result, std::int32_t size,
                                               bool progenitor) {
    if (!result.spectrum) {
        return std::vector<std::string>(spectrum_allele_columns().size(), "NA");
    }
    const inference::spectrum_results &s = *result.spectrum;
    // Must come before the search, which covers the mutants of the spectrum. A progenitor is its
    // own lineage and has changed by nothing, so its cells need no lookup.
    if (progenitor) {
        return {std::to_string(size), "0", "0", "progenitor", "no"};
    }
    for (const inference::spectrum_allele &a : s.alleles) {
        if (a.size == size) {
            return {a.lineage < 0 ? "equidistant"
                                  : std::to_string(s.lineages[a.lineage].progenitor),
                    shortest_decimal(a.change_bp), shortest_decimal(a.change_repeats),
                    allele_direction(a), a.stutter ? "yes" : "no"};
        }
    }
    // A size that the spectrum doesn't list gets NA in each column instead of a guessed direction.
    return std::vector<std::string>(spectrum_allele_columns().size(), "NA");
}

report_spectrum make_report_spectrum(const inference::spectrum_results &s) {
    // Without an interval both ends keep the defaults of the report's type. An infinite end is
    // passed on as it is, for the report to deal with.
    const auto figure = [](const spectrum_figure &f) {
        report_spectrum_figure r;
        r.estimate = f.estimate;
        if (f.likelihood_interval) {
            r.lower = f.likelihood_interval->lower;
            r.upper = f.likelihood_interval->upper;
        }
        return r;
    };
    report_spectrum r;
    r.repeat_unit = s.settings.repeat_unit;
    // Tells whether the two ends below were set, so that their defaults aren't mistaken for a
    // window.
    r.has_stutter_window = s.settings.stutter.has_value();
    if (s.settings.stutter) {
        r.stutter_lowest = s.settings.stutter->lowest;
        r.stutter_highest = s.settings.stutter->highest;
    }
    for (const inference::lineage_spectrum &l : s.lineages) {
        // The values are matched to the report's fields by position, and neighbours have the same
        // type, so swapping two would compile and show figures under the wrong heading. The
        // largest changes go over as finished text.
        r.lineages.push_back(
            {std::to_string(l.progenitor), figure(l.fraction), figure(l.expansion_fraction),
             figure(l.contraction_fraction), figure(l.expansion_share), figure(l.mean_change),
             figure(l.expansion_change), figure(l.contraction_change),
             largest_text(l.largest_expansion), largest_text(l.largest_contraction)});
    }
    for (const inference::spectrum_allele &a : s.alleles) {
        // The lineage stays an index here and points into r.lineages, which works because that
        // list was filled in the same order. A negative value still means no lineage.
        r.points.push_back({std::to_string(a.size), a.lineage, a.change_repeats, a.stutter,
                            a.rate.estimate, a.rate.likelihood_interval.lower,
                            a.rate.likelihood_interval.upper});
    }
    r.expansion_fraction = figure(s.expansion_fraction);
    r.contraction_fraction = figure(s.contraction_fraction);
    r.notes = s.notes;
    return r;
}

} // namespace mutfreq
