#include "report/spectrum_plot.hpp"

#include <algorithm>
#include <cmath>

#include "report/markup.hpp"
#include "report/plots.hpp"
#include "report/svg_plot.hpp"

namespace mutfreq {
namespace {

constexpr double MARKER_SIZE = 8;
// Where both lineages have a mutant at the same change, their markers and bars would be drawn one
// over the other: the smaller progenitor's is set this far left of the change and the larger's as
// far right (in repeats), about a marker's width apart on an axis of a dozen repeats. Every other
// point sits at its change, and the caption says when any is set apart.
constexpr double LINEAGE_DODGE = 0.12;
// The stutter window is shaded this far beyond its ends (in repeats), so that a window of one
// change is a band around it.
constexpr double WINDOW_MARGIN = 0.3;
constexpr const char *STUTTER_COLOUR = "#8c8c8c";

void text_at(std::string &out, std::string_view css_class, double x, double y,
             const std::string &escaped_text, const char *anchor = nullptr) {
    out += "<text class=\"";
    out += css_class;
    out += '"';
    append_attribute(out, "x", x);
    append_attribute(out, "y", y);
    if (anchor) {
        out += " text-anchor=\"";
        out += anchor;
        out += '"';
    }
    out += '>' + escaped_text + "</text>";
}

allele_style point_style(const report_spectrum_point &p) {
    allele_style style = style_of(false, p.lineage < 0 ? 2 : p.lineage);
    // An equidistant size is neither an expansion nor a contraction: open, as in the legend.
    style.filled = p.lineage >= 0 && p.change_repeats > 0;
    if (p.stutter) {
        style.colour = STUTTER_COLOUR;
    }
    return style;
}

// The mutants drawn: those with a positive finite rate and a finite change.
std::vector<const report_spectrum_point *> shown_points(const report_spectrum &s) {
    std::vector<const report_spectrum_point *> shown;
    for (const report_spectrum_point &p : s.points) {
        if (p.rate && std::isfinite(*p.rate) && *p.rate > 0 && std::isfinite(p.change_repeats)) {
            shown.push_back(&p);
        }
    }
    return shown;
}

// Whether the point shares its change with a point of the other lineage (both with a lineage).
bool shares_its_change(const report_spectrum_point &p,
                       const std::vector<const report_spectrum_point *> &shown) {
    return p.lineage >= 0 && std::any_of(shown.begin(), shown.end(), [&](const auto *other) {
               return other->lineage >= 0 && other->lineage != p.lineage &&
                      other->change_repeats == p.change_repeats;
           });
}

// The text alternative of the figure: what it shows, then each mutant drawn.
std::string spectrum_description(const std::vector<const report_spectrum_point *> &shown) {
    std::string desc = "Rate of each mutant seen against its change in repeats from its "
                       "progenitor, with its likelihood interval.";
    for (const report_spectrum_point *p : shown) {
        desc += ' ';
        desc += escaped(p->size_text) + ": " + format_number(p->change_repeats) +
                " repeats, rate " + format_number(*p->rate) + (p->stutter ? " (stutter)" : "") +
                ";";
    }
    return desc;
}

namespace spectrum_geometry {
constexpr double LEFT = 84;
constexpr double TOP = 52;
constexpr double HEIGHT = 250;
constexpr double LEGEND_Y = 14;
} // namespace spectrum_geometry

// The figure's geometry: the change axis spans every change drawn, 0 and +-1 and the stutter
// window, out to half a repeat beyond the whole repeats at its ends; the rate axis (log) every
// rate and finite interval end, 1.5 times below and 1.2 times above, rounded out to 1-2-5 values.
struct spectrum_layout {
    plot_frame frame;
    plot_axis x;
    plot_axis y;
    double height;
};

// Requires at least one point shown.
spectrum_layout spectrum_layout_of(const report_spectrum &s,
                                   const std::vector<const report_spectrum_point *> &shown) {
    using namespace spectrum_geometry;
    const plot_frame frame{LEFT, TOP, VIEW_WIDTH - LEFT - 24, HEIGHT};
    double x_lo = -1, x_hi = 1;
    double y_lo = INFINITY, y_hi = 0;
    for (const report_spectrum_point *p : shown) {
        x_lo = std::min(x_lo, p->change_repeats);
        x_hi = std::max(x_hi, p->change_repeats);
        y_lo = std::min(y_lo, *p->rate);
        y_hi = std::max(y_hi, *p->rate);
        const double lower = p->rate_interval.lower.extended();
        if (lower > 0) {
            y_lo = std::min(y_lo, lower);
        }
        if (const auto upper = p->rate_interval.upper.number()) {
            y_hi = std::max(y_hi, *upper);
        }
    }
    if (s.has_stutter_window) {
        x_lo = std::min(x_lo, s.stutter_lowest);
        x_hi = std::max(x_hi, s.stutter_highest);
    }
    x_lo = std::floor(x_lo) - 0.5;
    x_hi = std::ceil(x_hi) + 0.5;
    y_lo = nice_floor(y_lo / 1.5);
    y_hi = nice_ceiling(y_hi * 1.2);
    return {frame,
            {x_lo, x_hi, frame.left, frame.left + frame.width, false},
            {y_lo, y_hi, frame.top + frame.height, frame.top, true},
            TOP + HEIGHT + 52};
}

// The stutter window as a grey band over the plot's height, labelled at its foot.
void append_stutter_window(std::string &out, const report_spectrum &s,
                           const spectrum_layout &layout) {
    const plot_frame &frame = layout.frame;
    const double a = position(layout.x, std::max(layout.x.lo, s.stutter_lowest - WINDOW_MARGIN));
    const double b = position(layout.x, std::min(layout.x.hi, s.stutter_highest + WINDOW_MARGIN));
    out += "<rect class=\"stutter-window\"";
    append_attribute(out, "x", a);
    append_attribute(out, "y", frame.top);
    append_attribute(out, "width", b - a);
    append_attribute(out, "height", frame.height);
    out += " fill=\"#ececec\"/>";
    // At the foot of the band, where the error bars of rare stutter products seldom reach.
    text_at(out, "note", (a + b) / 2, frame.top + frame.height - 6, "stutter", "middle");
}

// The line at no change, with the directions on either side of it.
void append_zero_line(std::string &out, const spectrum_layout &layout) {
    const plot_frame &frame = layout.frame;
    const double zero = position(layout.x, 0);
    out += "<line class=\"threshold\"";
    append_attribute(out, "x1", zero);
    append_attribute(out, "y1", frame.top);
    append_attribute(out, "x2", zero);
    append_attribute(out, "y2", frame.top + frame.height);
    out += "/>";
    text_at(out, "note", zero - 8, frame.top - 8, "\u2190 contractions", "end");
    text_at(out, "note", zero + 8, frame.top - 8, "expansions \u2192", "start");
}

// The legend above the plot: one entry per lineage (filled and open marker), the equidistant
// sizes where any is drawn, the stutter window where there is one, and a line on what the marks
// mean.
void append_spectrum_legend(std::string &out, const report_spectrum &s,
                            const std::vector<const report_spectrum_point *> &shown,
                            const spectrum_layout &layout) {
    using spectrum_geometry::LEGEND_Y;
    double lx = layout.frame.left;
    const double ly = LEGEND_Y;
    for (std::size_t l = 0; l < s.lineages.size(); ++l) {
        allele_style style = style_of(false, static_cast<int>(l));
        style.filled = true;
        append_marker(out, style, lx + 5, ly, MARKER_SIZE, "legend-marker");
        style.filled = false;
        append_marker(out, style, lx + 18, ly, MARKER_SIZE, "legend-marker");
        const std::string label = "lineage of " + escaped(s.lineages[l].progenitor);
        text_at(out, "legend-label", lx + 28, ly, label);
        lx += 40 + 7.2 * static_cast<double>(label.size());
    }
    bool equidistant = false;
    for (const report_spectrum_point *p : shown) {
        equidistant = equidistant || p->lineage < 0;
    }
    if (equidistant) {
        allele_style style = style_of(false, 2);
        append_marker(out, style, lx + 5, ly, MARKER_SIZE, "legend-marker");
        text_at(out, "legend-label", lx + 15, ly, "equidistant");
        lx += 110;
    }
    if (s.has_stutter_window) {
        allele_style style = style_of(false, 0);
        style.colour = STUTTER_COLOUR;
        append_marker(out, style, lx + 5, ly, MARKER_SIZE, "legend-marker");
        text_at(out, "legend-label", lx + 15, ly, "stutter window (not counted)");
    }
    text_at(out, "legend-label", layout.frame.left, ly + 18,
            "filled: expansion; open: contraction; bars: likelihood intervals of the rates");
}

// Each mutant drawn: its interval as a bar (to the frame's edge where an end is open), and its
// marker with a tooltip; points of the two lineages at one change are set apart (LINEAGE_DODGE).
void append_spectrum_points(std::string &out,
                            const std::vector<const report_spectrum_point *> &shown,
                            const spectrum_layout &layout) {
    const plot_frame &frame = layout.frame;
    for (const report_spectrum_point *p : shown) {
        const double offset =
            shares_its_change(*p, shown) ? (p->lineage == 0 ? -1 : 1) * LINEAGE_DODGE : 0.0;
        const double px = position(layout.x, p->change_repeats + offset);
        const std::optional<double> rate_upper = p->rate_interval.upper.number();
        const double rate_lower = p->rate_interval.lower.extended();
        const double top =
            rate_upper ? position(layout.y, std::min(*rate_upper, layout.y.hi)) : frame.top;
        const double bottom = rate_lower > 0 ? position(layout.y, std::max(rate_lower, layout.y.lo))
                                             : frame.top + frame.height;
        const allele_style style = point_style(*p);
        out += "<line class=\"errorbar\" stroke=\"";
        out += style.colour;
        out += '"';
        append_attribute(out, "x1", px);
        append_attribute(out, "y1", top);
        append_attribute(out, "x2", px);
        append_attribute(out, "y2", bottom);
        out += "/>";
        const std::string tooltip =
            "size " + escaped(p->size_text) + ": " + format_number(p->change_repeats) +
            " repeats, rate " + format_number(*p->rate) + " (" + format_number(rate_lower) +
            " to " + (rate_upper ? format_number(*rate_upper) : std::string("no bound")) + ")" +
            (p->stutter ? ", stutter window" : "");
        append_marker(out, style, px, position(layout.y, *p->rate), MARKER_SIZE, "point", tooltip);
    }
}

} // namespace

std::string spectrum_estimate_cell(const report_spectrum_figure &figure) {
    return figure.estimate ? format_number(*figure.estimate) : std::string("not estimable");
}

std::string spectrum_interval_cell(const report_spectrum_figure &figure) {
    if (!figure.likelihood_interval || !figure.likelihood_interval->known()) {
        return "\u2014";
    }
    const interval &ends = *figure.likelihood_interval;
    const bool bounded = ends.upper.is_number();
    const std::string upper =
        bounded ? format_number(ends.upper.extended()) : std::string("\u221e");
    if (!figure.estimate && ends.lower.extended() == 0) {
        return "\u2264 " + upper; // a one-sided bound, as the mutant fraction's
    }
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on "[" + std::string.
    std::string text(1, '[');
    text += format_number(ends.lower.extended());
    text += ", ";
    text += upper;
    text += bounded ? ']' : ')';
    return text;
}

void append_spectrum_plot(std::string &out, const report_spectrum &s,
                          const std::string &subject_name, const std::string &id) {
    const std::vector<const report_spectrum_point *> shown = shown_points(s);
    const std::string title = "Mutation spectrum: " + escaped(subject_name);
    if (shown.empty()) {
        open_svg(out, 60, id, title, "No mutant seen.");
        text_at(out, "note", 20, 34, "No mutant seen.");
        out += "</svg>";
        return;
    }
    const spectrum_layout layout = spectrum_layout_of(s, shown);
    open_svg(out, layout.height, id, title, spectrum_description(shown));
    if (s.has_stutter_window) {
        append_stutter_window(out, s, layout);
    }
    const std::vector<tick_mark> x_ticks = linear_ticks(layout.x.lo, layout.x.hi, 12);
    append_axes(out, layout.frame, layout.x, x_ticks, layout.y, log_ticks(layout.y.lo, layout.y.hi),
                "change in repeats", "rate per allele copy");
    append_zero_line(out, layout);
    append_spectrum_legend(out, s, shown, layout);
    append_spectrum_points(out, shown, layout);
    out += "</svg>";
}

namespace {

// The estimate, and below it the interval as the overview writes it; the estimate alone where the
// figure cannot vary. Escaped.
std::string figure_cell(const report_spectrum_figure &f) {
    std::string cell = escaped(spectrum_estimate_cell(f));
    if (f.likelihood_interval) {
        cell += "<br/>" + escaped(spectrum_interval_cell(f));
    }
    return cell;
}

} // namespace

void append_spectrum_section(std::string &out, const report_subject &subject, std::size_t index,
                             const std::string &id) {
    if (!subject.spectrum) {
        return;
    }
    const report_spectrum &s = *subject.spectrum;
    const std::string level = format_tick(std::round(subject.level * 1000) / 10) + "%";
    out += "<div class=\"spectrum-section\" id=\"" + id + "\"><h3>Mutation spectrum of " +
           escaped(subject_label(subject, index)) + "</h3><p>Repeat unit " +
           format_tick(s.repeat_unit) + " bp";
    if (s.has_stutter_window) {
        out += "; stutter window " + format_tick(s.stutter_lowest) + " to " +
               format_tick(s.stutter_highest) + " repeats";
    }
    out += ". Estimates with " + escaped(level) + " likelihood intervals.</p>";
    out += "<table class=\"spectrum\"><thead><tr><th class=\"text\">figure</th>";
    for (const report_lineage &l : s.lineages) {
        out += "<th>lineage of " + escaped(l.progenitor) + "</th>";
    }
    out += "<th>whole subject</th></tr></thead><tbody>";
    struct row {
        const char *label;
        report_spectrum_figure report_lineage::*member;
        const report_spectrum_figure *subject_figure;
    };
    const row rows[] = {
        {"mutant fraction", &report_lineage::fraction, nullptr},
        {"expansion fraction", &report_lineage::expansion_fraction, &s.expansion_fraction},
        {"contraction fraction", &report_lineage::contraction_fraction, &s.contraction_fraction},
        {"expansion share", &report_lineage::expansion_share, nullptr},
        {"mean change (repeats)", &report_lineage::mean_change, nullptr},
        {"\u2003expansion part", &report_lineage::expansion_change, nullptr},
        {"\u2003contraction part", &report_lineage::contraction_change, nullptr},
    };
    for (const row &r : rows) {
        out += "<tr><td class=\"text\">" + escaped(r.label) + "</td>";
        for (const report_lineage &l : s.lineages) {
            out += "<td>" + figure_cell(l.*r.member) + "</td>";
        }
        out +=
            "<td>" + (r.subject_figure ? figure_cell(*r.subject_figure) : "\u2014") + "</td></tr>";
    }
    out += "<tr><td class=\"text\">largest expansion</td>";
    for (const report_lineage &l : s.lineages) {
        out += "<td>" + escaped(l.largest_expansion) + "</td>";
    }
    out += "<td>\u2014</td></tr><tr><td class=\"text\">largest contraction</td>";
    for (const report_lineage &l : s.lineages) {
        out += "<td>" + escaped(l.largest_contraction) + "</td>";
    }
    out += "<td>\u2014</td></tr></tbody></table>";
    out += "<figure>";
    append_spectrum_plot(out, s, subject_label(subject, index), id);
    out += "<figcaption><b>Mutation spectrum.</b> Rate of each mutant seen against its change in "
           "repeats from the progenitor of its lineage (the nearest in size), with its " +
           escaped(level) +
           " likelihood interval. Filled markers: expansions; open: contractions; grey: in the "
           "stutter window, counted in no figure of the spectrum (the mutant fraction counts "
           "them).";
    const std::vector<const report_spectrum_point *> shown = shown_points(s);
    if (std::any_of(shown.begin(), shown.end(),
                    [&](const auto *p) { return shares_its_change(*p, shown); })) {
        out += " Where both lineages have a mutant at one change, their markers are drawn " +
               format_tick(LINEAGE_DODGE) +
               " repeat to either side of it (the smaller progenitor's lineage to the left), so "
               "that neither hides the other.";
    }
    out += "</figcaption></figure>";
    if (!s.notes.empty()) {
        out += "<ul class=\"notes\">";
        for (const std::string &note : s.notes) {
            out += "<li>" + escaped(note) + "</li>";
        }
        out += "</ul>";
    }
    out += "</div>";
}

} // namespace mutfreq
