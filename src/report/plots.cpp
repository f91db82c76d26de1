#include "report/plots.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "classic/service/classic_service.hpp"
#include "report/binomial_interval.hpp"
#include "report/markup.hpp"
#include "report/svg_plot.hpp"
#include "state/data_set.hpp"
#include "support/default_level.hpp"

namespace mutfreq {
namespace {

constexpr double MARKER_SIZE = 7.5;
// Widest sideways spread between points that share a ge, and the most one point moves from the
// next; points with equal ge otherwise hide one another.
constexpr double DODGE_STEP = 7;
constexpr double DODGE_SPREAD = 56;
// Samples of a fitted curve across the plotted ge range (log-spaced): smooth at this width.
constexpr int CURVE_SAMPLES = 96;
// A stretched panel of the mutants alone is drawn where their points and curves stay below this
// fraction; above it they are readable on the full axis.
constexpr double STRETCH_LIMIT = 0.4;
// Characters of an allele size or a subject name shown in a legend or a row label; the whole text
// is in the table and in the tooltip.
constexpr std::size_t LEGEND_CHARS = 16;
constexpr std::size_t ROW_LABEL_CHARS = 26;

std::string percent(double level) {
    return format_tick(std::round(level * 1000) / 10) + "%";
}

void append_text(std::string &out, std::string_view css_class, double x, double y,
                 std::string_view escaped_text) {
    out += "<text class=\"";
    out += css_class;
    out += '"';
    append_attribute(out, "x", x);
    append_attribute(out, "y", y);
    out += '>';
    out += escaped_text;
    out += "</text>";
}

void append_line(std::string &out, std::string_view css_class, double x1, double y1, double x2,
                 double y2) {
    out += "<line class=\"";
    out += css_class;
    out += '"';
    append_attribute(out, "x1", x1);
    append_attribute(out, "y1", y1);
    append_attribute(out, "x2", x2);
    append_attribute(out, "y2", y2);
    out += "/>";
}

// An arrowhead pointing right with its tip at (x, y): an interval that goes on without bound
// beyond the frame's edge.
void append_arrowhead(std::string &out, double x, double y) {
    out += "<path class=\"arrow\" d=\"M";
    append_coordinate(out, x);
    out += ' ';
    append_coordinate(out, y);
    out += "l-8 -4.5v9Z\"/>";
}

bool finite(double v) {
    return std::isfinite(v);
}

// The end of a linear axis from 0 that holds `extent` (> 0): the first tick at or above it, for
// ticks as linear_ticks places them on [0, extent].
double axis_end(double extent, int max_ticks) {
    const auto ticks = linear_ticks(0, extent, max_ticks);
    const double step = ticks.size() > 1 ? ticks[1].value - ticks[0].value : extent;
    double end = ticks.back().value;
    if (end < extent * (1 - 1e-9)) {
        end += step;
    }
    return end;
}

// ---- dose-response ------------------------------------------------------------------------------

struct dose_point {
    std::size_t allele;
    std::size_t run;
    double fraction;
    interval wilson;
};

// Every (allele, run) with a usable ge, wells and count, in allele-major order.
std::vector<dose_point> dose_points(const report_subject &subject, double z) {
    std::vector<dose_point> points;
    for (std::size_t a = 0; a < subject.alleles.size(); ++a) {
        const auto &allele = subject.alleles[a];
        const std::size_t runs = std::min(allele.seen.size(), subject.runs.size());
        for (std::size_t r = 0; r < runs; ++r) {
            const auto &run = subject.runs[r];
            const int k = allele.seen[r];
            if (!finite(run.ge) || run.ge <= 0 || run.wells <= 0 || k < 0 || k > run.wells) {
                continue;
            }
            points.push_back(
                {a, r, static_cast<double>(k) / run.wells, wilson_interval(k, run.wells, z)});
        }
    }
    return points;
}

double fitted_fraction(double rate, double ge) {
    return seen_probability(copies_per_well(rate, ge));
}

// Whether an allele's fitted curve can be drawn: a rate that is a number and not negative.
bool has_curve(const report_allele &allele) {
    return allele.rate && finite(*allele.rate) && *allele.rate >= 0;
}

// One style per allele, progenitors and mutants numbered apart, in the order of the alleles.
struct dose_styles {
    std::vector<allele_style> of_allele;
    int progenitors = 0;
    int mutants = 0;
};

dose_styles dose_styles_of(const report_subject &subject) {
    dose_styles styles;
    for (const auto &allele : subject.alleles) {
        styles.of_allele.push_back(style_of(
            allele.progenitor, allele.progenitor ? styles.progenitors++ : styles.mutants++));
    }
    return styles;
}

// What the mutants reach: the highest upper end of a mutant point's interval and of a mutant's
// curve at `x_hi`; and whether any mutant has a point at all.
struct mutant_reach {
    double top = 0;
    bool any_point = false;
};

mutant_reach mutant_reach_of(const report_subject &subject, const std::vector<dose_point> &points,
                             double x_hi) {
    mutant_reach reach;
    for (const auto &p : points) {
        if (!subject.alleles[p.allele].progenitor) {
            reach.top = std::max(reach.top, p.wilson.upper.extended());
            reach.any_point = true;
        }
    }
    for (const auto &allele : subject.alleles) {
        if (!allele.progenitor && has_curve(allele)) {
            reach.top = std::max(reach.top, fitted_fraction(*allele.rate, x_hi));
        }
    }
    return reach;
}

// One panel: its frame, the ge axis (log), the fraction axis, its title (escaped) and whether it
// shows the mutants alone.
struct dose_panel {
    plot_frame frame;
    plot_axis x;
    plot_axis y;
    std::string title; // escaped
    bool mutants_only;
};

// The figure's geometry, in view-box units: the panels side by side, and the legend in columns
// beneath them, one entry per allele.
struct dose_layout {
    std::vector<dose_panel> panels; // all alleles; then, where stretched, the mutants alone
    bool stretched = false;
    bool labelled = false; // the mutants' curves named at their right ends, in the last panel
    int legend_columns = 1;
    double legend_top = 0;
    double height = 0;
};

namespace dose_geometry {
constexpr double TOP = 34;
constexpr double PANEL_HEIGHT = 250;
constexpr double LEFT = 64;
constexpr double GAP = 80; // between the panels: the second panel's tick labels and title
constexpr double LEGEND_COLUMN = 160;
constexpr double LEGEND_ROW = 20;
// Room right of the last panel for the curves' labels: a marker and a size of up to five digits
// at 12 px.
constexpr double CURVE_LABEL_ROOM = 56;
// Labels of curves that end close together are moved apart to this spacing (a line of 12 px
// text), less where the panel cannot hold them all.
constexpr double CURVE_LABEL_SPACING = 13;
} // namespace dose_geometry

// Whether the mutants' curves are named beside the plot: where a mutant colour would come again.
bool curves_labelled(int mutants) {
    return mutants > MUTANT_COLOUR_COUNT;
}

// Requires at least one point. The ge axis leaves room of a factor 2.5 on either side of the
// runs, rounded out to 1-2-5 values, so that a curve's rise is seen even where every run has the
// same ge. A stretched panel of the mutants is added where mutants have points, stay below
// STRETCH_LIMIT and progenitors are present; its fraction axis ends at the 1-2-5 value above the
// highest interval end and curve of a mutant.
dose_layout dose_layout_of(const report_subject &subject, const std::vector<dose_point> &points,
                           int progenitors, int mutants) {
    using namespace dose_geometry;
    double ge_min = std::numeric_limits<double>::infinity();
    double ge_max = 0;
    for (const auto &p : points) {
        ge_min = std::min(ge_min, subject.runs[p.run].ge);
        ge_max = std::max(ge_max, subject.runs[p.run].ge);
    }
    const double x_lo = nice_floor(ge_min / 2.5);
    const double x_hi = nice_ceiling(ge_max * 2.5);
    const mutant_reach reach = mutant_reach_of(subject, points, x_hi);

    dose_layout layout;
    layout.stretched = reach.any_point && reach.top < STRETCH_LIMIT && progenitors > 0;
    layout.labelled = curves_labelled(mutants);
    const double full_width = VIEW_WIDTH - LEFT - 16 - (layout.labelled ? CURVE_LABEL_ROOM : 0.0);
    const double panel_width = layout.stretched ? (full_width - GAP) / 2 : full_width;
    layout.legend_columns = static_cast<int>(full_width / LEGEND_COLUMN);
    const int rows = static_cast<int>((subject.alleles.size() + layout.legend_columns - 1) /
                                      layout.legend_columns);
    layout.legend_top = TOP + PANEL_HEIGHT + 60;
    layout.height = layout.legend_top + rows * LEGEND_ROW + 4;

    layout.panels.push_back({{LEFT, TOP, panel_width, PANEL_HEIGHT},
                             {x_lo, x_hi, LEFT, LEFT + panel_width, true},
                             {0, 1, TOP + PANEL_HEIGHT, TOP, false},
                             layout.stretched ? "All alleles" : "",
                             false});
    if (layout.stretched) {
        const double left = LEFT + panel_width + GAP;
        const double top_value = nice_ceiling(reach.top * 1.02);
        layout.panels.push_back({{left, TOP, panel_width, PANEL_HEIGHT},
                                 {x_lo, x_hi, left, left + panel_width, true},
                                 {0, top_value, TOP + PANEL_HEIGHT, TOP, false},
                                 "Mutants, fraction axis to " + format_tick(top_value),
                                 true});
    }
    return layout;
}

// The text alternative of the figure.
std::string dose_description(const report_subject &subject, double level, bool stretched) {
    std::string sizes;
    for (const auto &allele : subject.alleles) {
        sizes += (sizes.empty() ? "" : ", ") + escaped(allele.size_text) +
                 (allele.progenitor ? " (progenitor)" : " (mutant)");
    }
    return "Fraction of wells in which each allele was seen, one point per allele and run, "
           "against the run's ge on a logarithmic axis, with " +
           percent(level) +
           " Wilson intervals, and the fitted single-hit curve of each allele. Alleles: " + sizes +
           "." + (stretched ? " The right panel shows the mutants alone on a stretched axis." : "");
}

// `<path class="fit" stroke=...` with the style's dash pattern, left open for its path data.
void open_fit_path(std::string &out, const allele_style &style) {
    out += "<path class=\"fit\" stroke=\"";
    out += style.colour;
    out += '"';
    if (*style.dash) {
        out += " stroke-dasharray=\"";
        out += style.dash;
        out += '"';
    }
}

// The fitted curve of each allele the panel shows, sampled at CURVE_SAMPLES + 1 log-spaced ge
// across its axis and clipped to its frame.
void append_fitted_curves(std::string &out, const report_subject &subject,
                          const std::vector<allele_style> &styles, const dose_panel &panel) {
    out += "<g class=\"fits\">";
    for (std::size_t a = 0; a < subject.alleles.size(); ++a) {
        const auto &allele = subject.alleles[a];
        if ((panel.mutants_only && allele.progenitor) || !has_curve(allele)) {
            continue;
        }
        std::vector<view_point> curve;
        const double from = std::log10(panel.x.lo);
        const double to = std::log10(panel.x.hi);
        for (int i = 0; i <= CURVE_SAMPLES; ++i) {
            const double ge = std::pow(10.0, from + (to - from) * i / CURVE_SAMPLES);
            curve.push_back(
                {position(panel.x, ge), position(panel.y, fitted_fraction(*allele.rate, ge))});
        }
        const std::string d = clipped_path(curve, panel.frame);
        if (d.empty()) {
            continue;
        }
        open_fit_path(out, styles[a]);
        out += " d=\"" + d + "\"/>";
    }
    out += "</g>";
}

// A point with its interval as an error bar with caps, at (x, y) with the bar from y_lo to y_hi.
void append_error_bar(std::string &out, const allele_style &style, double x, double y_lo,
                      double y_hi) {
    out += "<path class=\"errorbar\" stroke=\"";
    out += style.colour;
    out += "\" d=\"M";
    append_coordinate(out, x);
    out += ' ';
    append_coordinate(out, y_lo);
    out += 'V';
    append_coordinate(out, y_hi);
    for (const double cap : {y_lo, y_hi}) {
        out += 'M';
        append_coordinate(out, x - 2.5);
        out += ' ';
        append_coordinate(out, cap);
        out += "h5";
    }
    out += "\"/>";
}

// The points of the alleles the panel shows, one group per allele, each with its Wilson interval
// and a tooltip. Points sharing a ge are spread sideways in allele-major order: DODGE_STEP apart,
// closer where more than DODGE_SPREAD would be needed.
void append_dose_markers(std::string &out, const report_subject &subject,
                         const std::vector<allele_style> &styles,
                         const std::vector<dose_point> &points, const dose_panel &panel,
                         double level) {
    const auto included = [&](std::size_t a) {
        return !panel.mutants_only || !subject.alleles[a].progenitor;
    };
    std::map<double, int> at_ge;
    for (const auto &p : points) {
        if (included(p.allele)) {
            ++at_ge[subject.runs[p.run].ge];
        }
    }
    std::map<double, int> placed;
    for (std::size_t a = 0; a < subject.alleles.size(); ++a) {
        if (!included(a)) {
            continue;
        }
        const auto &allele = subject.alleles[a];
        out += "<g class=\"allele\">";
        for (const auto &p : points) {
            if (p.allele != a) {
                continue;
            }
            const auto &run = subject.runs[p.run];
            const int m = at_ge[run.ge];
            const int i = placed[run.ge]++;
            const double step = std::min(DODGE_STEP, DODGE_SPREAD / m);
            const double x = position(panel.x, run.ge) + (i - 0.5 * (m - 1)) * step;
            const double y = position(panel.y, p.fraction);
            append_error_bar(out, styles[a], x, position(panel.y, p.wilson.lower.extended()),
                             position(panel.y, std::min(p.wilson.upper.extended(), panel.y.hi)));
            const std::string tooltip =
                escaped(allele.size_text) + (allele.progenitor ? " (progenitor)" : " (mutant)") +
                ", run " + std::to_string(p.run + 1) + ", ge " + format_number(run.ge) +
                ": seen in " + std::to_string(allele.seen[p.run]) + " of " +
                std::to_string(run.wells) + " wells, " + percent(level) + " interval " +
                format_number(p.wilson.lower.extended(), 3) + " to " +
                format_number(p.wilson.upper.extended(), 3);
            append_marker(out, styles[a], x, y, MARKER_SIZE, "point", tooltip);
        }
        out += "</g>";
    }
}

// A panel: its axes and title, the fitted curves, and the points on top of them.
void append_dose_panel(std::string &out, const report_subject &subject,
                       const std::vector<allele_style> &styles,
                       const std::vector<dose_point> &points, const dose_panel &panel,
                       double level) {
    const auto y_ticks = linear_ticks(panel.y.lo, panel.y.hi, 6);
    append_axes(out, panel.frame, panel.x, log_ticks(panel.x.lo, panel.x.hi), panel.y, y_ticks,
                "ge (genome equivalents per well)", "fraction of wells positive");
    append_text(out, "panel-title", panel.frame.left, panel.frame.top - 10, panel.title);
    append_fitted_curves(out, subject, styles, panel);
    append_dose_markers(out, subject, styles, points, panel, level);
}

// The heights of labels (their middles, in view-box y, which grows downwards) `spacing` apart at
// least, each as near its wanted height as the others allow, all within [lowest, highest];
// `wanted` sorted ascending. Where the span cannot hold them at that spacing, the spacing shrinks
// to fit.
std::vector<double> spread_labels(std::vector<double> wanted, double spacing, double lowest,
                                  double highest) {
    if (wanted.size() > 1) {
        spacing = std::min(spacing, (highest - lowest) / static_cast<double>(wanted.size() - 1));
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        wanted[i] = std::max(wanted[i], i == 0 ? lowest : wanted[i - 1] + spacing);
    }
    for (std::size_t i = wanted.size(); i-- > 0;) {
        wanted[i] = std::min(wanted[i], i + 1 == wanted.size() ? highest : wanted[i + 1] - spacing);
    }
    return wanted;
}

// Where a mutant colour comes again, each mutant's curve is named at its right end, beside the
// panel: its marker and its size in its colour, the labels of curves that end close together
// moved apart.
void append_curve_labels(std::string &out, const report_subject &subject,
                         const std::vector<allele_style> &styles, const dose_panel &panel) {
    using namespace dose_geometry;
    struct label {
        double y;
        std::size_t allele;
    };
    std::vector<label> labels;
    for (std::size_t a = 0; a < subject.alleles.size(); ++a) {
        const auto &allele = subject.alleles[a];
        if (allele.progenitor || !has_curve(allele)) {
            continue;
        }
        const double end = fitted_fraction(*allele.rate, panel.x.hi);
        labels.push_back({position(panel.y, std::min(end, panel.y.hi)), a});
    }
    std::sort(labels.begin(), labels.end(),
              [](const label &a, const label &b) { return a.y < b.y; });
    std::vector<double> wanted;
    for (const label &l : labels) {
        wanted.push_back(l.y);
    }
    const std::vector<double> ys = spread_labels(wanted, CURVE_LABEL_SPACING, panel.frame.top,
                                                 panel.frame.top + panel.frame.height);
    const double x = panel.frame.left + panel.frame.width + 8;
    out += "<g class=\"curve-labels\">";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const allele_style &style = styles[labels[i].allele];
        append_marker(out, style, x + 4, ys[i], MARKER_SIZE, "legend-marker");
        // The colour as `color`, which the class's fill takes up: a fill attribute would lose to
        // the style sheet's fill of every text.
        out += "<text class=\"curve-label\" color=\"";
        out += style.colour;
        out += '"';
        append_attribute(out, "x", x + 12);
        append_attribute(out, "y", ys[i]);
        out += '>' + escaped(shortened(subject.alleles[labels[i].allele].size_text, 6)) + "</text>";
    }
    out += "</g>";
}

// One legend entry per allele, in columns beneath the panels: the line and marker of its style
// and its size, kind, and whether it has a fit.
void append_dose_legend(std::string &out, const report_subject &subject,
                        const std::vector<allele_style> &styles, const dose_layout &layout) {
    using namespace dose_geometry;
    const int columns = layout.legend_columns;
    out += "<g class=\"legend\">";
    for (std::size_t a = 0; a < subject.alleles.size(); ++a) {
        const auto &allele = subject.alleles[a];
        const double x = LEFT + static_cast<double>(a % columns) * LEGEND_COLUMN;
        const double y = layout.legend_top + static_cast<double>(a / columns) * LEGEND_ROW;
        open_fit_path(out, styles[a]);
        out += " d=\"M";
        append_coordinate(out, x);
        out += ' ';
        append_coordinate(out, y);
        out += "h30\"/>";
        append_marker(out, styles[a], x + 15, y, MARKER_SIZE, "legend-marker");
        const bool fitted = allele.rate && finite(*allele.rate);
        append_text(out, "legend-label", x + 38, y,
                    escaped(shortened(allele.size_text, LEGEND_CHARS)) +
                        (allele.progenitor ? " progenitor" : " mutant") +
                        (fitted ? "" : " (no fit)"));
    }
    out += "</g>";
}

} // namespace

std::string subject_label(const report_subject &subject, std::size_t index) {
    return subject.name.empty() ? "subject " + std::to_string(index + 1) + " (no name)"
                                : subject.name;
}

double usable_level(double level) {
    return level > 0 && level < 1 ? level : DEFAULT_LEVEL;
}

interval bootstrap_fraction_interval(const report_subject &subject) {
    const interval &b = subject.mf_asin_bootstrap;
    if (!b.finite()) {
        return {};
    }
    return interval::of(classic::fraction_end(b.lower.extended()),
                        classic::fraction_end(b.upper.extended()));
}

bool fraction_bound_only(const report_subject &subject) {
    const interval &l = subject.mutant_fraction_likelihood;
    return subject.mutant_fraction_bound_only && l.known() && l.upper.is_number();
}

void append_dose_response_plot(std::string &out, const report_subject &subject,
                               const std::string &id) {
    const double level = usable_level(subject.level);
    const double z = two_sided_normal_quantile(level);
    const std::vector<dose_point> points = dose_points(subject, z);
    const dose_styles styles = dose_styles_of(subject);
    const std::string title = "Fraction of wells positive against ge: " + escaped(subject.name);
    if (points.empty()) {
        open_svg(out, 60, id, title, "No run with a usable ge, number of wells and counts.");
        append_text(out, "note", 20, 34, "No run with a usable ge, number of wells and counts.");
        out += "</svg>";
        return;
    }
    const dose_layout layout = dose_layout_of(subject, points, styles.progenitors, styles.mutants);
    open_svg(out, layout.height, id, title, dose_description(subject, level, layout.stretched));
    for (const dose_panel &panel : layout.panels) {
        append_dose_panel(out, subject, styles.of_allele, points, panel, level);
    }
    if (layout.labelled) {
        append_curve_labels(out, subject, styles.of_allele, layout.panels.back());
    }
    append_dose_legend(out, subject, styles.of_allele, layout);
    out += "</svg>";
}

// ---- profile ------------------------------------------------------------------------------------

namespace {

// The deviance the likelihood interval's ends solve for at `level`: the chi-square quantile with
// one degree of freedom, which is z squared, unless the analysis says its ends solve for another
// deviance (an estimate at an edge).
struct profile_threshold {
    double value;
    bool chi_square;
};

profile_threshold profile_threshold_of(const report_subject &subject, double level) {
    const double z = two_sided_normal_quantile(level);
    const bool chi_square = !subject.profile_threshold || !finite(*subject.profile_threshold) ||
                            *subject.profile_threshold <= 0 ||
                            std::abs(*subject.profile_threshold - z * z) <= 1e-9 * z * z;
    return {chi_square ? z * z : *subject.profile_threshold, chi_square};
}

// The figure's geometry: the profile's frame and axes (the deviance axis up to 2.5 times the
// threshold, the fraction axis to the next tick above everything drawn), and the strip of interval
// bars beneath.
struct profile_layout {
    plot_frame frame;
    plot_axis x;
    std::vector<tick_mark> x_ticks;
    plot_axis y;
    double strip_top;
    double height;
};

namespace profile_geometry {
constexpr double LEFT = 118;
constexpr double TOP = 16;
constexpr double PLOT_HEIGHT = 220;
constexpr double ROW = 22; // one interval bar
} // namespace profile_geometry

// The largest fraction drawn: the estimate, the interval ends, and the curve where it lies below
// y_hi; fractions lie in [0, 1], and the axis gets 8% of room beyond it (0.01 where nothing is
// drawn).
double profile_x_extent(const report_subject &subject, const interval &likelihood,
                        const interval &bootstrap, double y_hi) {
    double x_extent = 0;
    const auto widen = [&](double v) {
        if (finite(v)) {
            x_extent = std::max(x_extent, v);
        }
    };
    widen(subject.mutant_fraction);
    if (likelihood.known()) {
        widen(likelihood.lower.extended());
        widen(likelihood.upper.extended());
    }
    widen(bootstrap.upper.extended());
    for (const auto &[fraction, deviance] : subject.profile_curve) {
        if (finite(fraction) && finite(deviance) && deviance <= y_hi) {
            widen(fraction);
        }
    }
    x_extent = std::min(x_extent * 1.08, 1.0);
    if (!(x_extent > 0)) {
        x_extent = 0.01;
    }
    return x_extent;
}

profile_layout profile_layout_of(const report_subject &subject, double threshold,
                                 const interval &likelihood, const interval &bootstrap) {
    using namespace profile_geometry;
    const double y_hi = nice_ceiling(threshold * 2.5);
    const double x_hi = axis_end(profile_x_extent(subject, likelihood, bootstrap, y_hi), 7);
    const plot_frame frame{LEFT, TOP, VIEW_WIDTH - LEFT - 24, PLOT_HEIGHT};
    const double strip_top = TOP + PLOT_HEIGHT + 58;
    return {frame,
            {0, x_hi, frame.left, frame.left + frame.width, false},
            linear_ticks(0, x_hi, 7),
            {0, y_hi, TOP + PLOT_HEIGHT, TOP, false},
            strip_top,
            strip_top + 2 * ROW + 8};
}

std::string interval_text(const interval &i) {
    if (!i.known()) {
        return "not available";
    }
    return format_number(i.lower.extended()) + " to " +
           (i.upper.is_number() ? format_number(i.upper.extended())
                                : std::string("no upper bound"));
}

// The text alternative of the figure.
std::string profile_description(const report_subject &subject, const profile_threshold &threshold,
                                double level, const interval &likelihood,
                                const interval &bootstrap) {
    return "Profile deviance of the mutant fraction against the fraction, with the threshold " +
           format_number(threshold.value, 3) +
           (threshold.chi_square ? " (chi-square, 1 degree of freedom, "
                                 : " (exact bound for a count of 0, ") +
           percent(level) + "). Estimate " + format_number(subject.mutant_fraction) +
           "; likelihood interval " + interval_text(likelihood) + "; " +
           percent(usable_level(subject.bootstrap_level)) +
           " bootstrap interval (sine of the arcsine-scale interval) " + interval_text(bootstrap) +
           ".";
}

// The sampled profile curve clipped to the frame, or a note where there is none.
void append_profile_curve(std::string &out, const report_subject &subject,
                          const profile_layout &layout) {
    std::vector<view_point> curve;
    for (const auto &[fraction, deviance] : subject.profile_curve) {
        curve.push_back({finite(fraction) ? position(layout.x, fraction) : NAN,
                         finite(deviance) ? position(layout.y, deviance) : NAN});
    }
    const std::string d = clipped_path(curve, layout.frame);
    if (!d.empty()) {
        out += "<path class=\"profile\" d=\"" + d + "\"/>";
    } else {
        append_text(out, "note", layout.frame.left + 12, profile_geometry::TOP + 20,
                    "no profile curve available");
    }
}

// The threshold, and drop lines from it at the ends of the likelihood interval that lie on the
// axis.
void append_threshold(std::string &out, const profile_layout &layout,
                      const profile_threshold &threshold, double level,
                      const interval &likelihood) {
    const plot_frame &frame = layout.frame;
    const double y_threshold = position(layout.y, threshold.value);
    append_line(out, "threshold", frame.left, y_threshold, frame.left + frame.width, y_threshold);
    append_text(out, "threshold-label", frame.left + frame.width - 4, y_threshold - 6,
                (threshold.chi_square ? "χ²₁ quantile " : "exact bound for 0 seen ") +
                    format_number(threshold.value, 3) + " (" + percent(level) + ")");
    if (likelihood.known()) {
        for (const double end : {likelihood.lower.extended(), likelihood.upper.extended()}) {
            if (finite(end) && end >= 0 && end <= layout.x.hi) {
                append_line(out, "dropline", position(layout.x, end), y_threshold,
                            position(layout.x, end),
                            profile_geometry::TOP + profile_geometry::PLOT_HEIGHT);
            }
        }
    }
}

// An interval as a bar in row `row` of the strip beneath the axis, on the same fraction axis: end
// caps, an arrowhead at the frame's edge where it has no upper bound, a note where it has zero
// width or is not available, and the estimate as a dot.
void append_interval_bar(std::string &out, const profile_layout &layout,
                         const report_subject &subject, int row, std::string_view css_class,
                         std::string_view label, const interval &ends) {
    using profile_geometry::ROW;
    const plot_frame &frame = layout.frame;
    const double x_hi = layout.x.hi;
    const double yc = layout.strip_top + row * ROW + ROW / 2;
    append_text(out, "bar-label", frame.left - 10, yc, label);
    if (!ends.known() || !ends.lower.is_number()) {
        append_text(out, "note", frame.left + 4, yc, "not available");
        return;
    }
    const double from = position(layout.x, std::clamp(ends.lower.extended(), 0.0, x_hi));
    const bool bounded = ends.upper.is_number();
    const double to = bounded ? position(layout.x, std::clamp(ends.upper.extended(), 0.0, x_hi))
                              : frame.left + frame.width;
    out += "<path class=\"";
    out += css_class;
    out += "\" d=\"M";
    append_coordinate(out, from);
    out += ' ';
    append_coordinate(out, yc - 5);
    out += "v10M";
    append_coordinate(out, from);
    out += ' ';
    append_coordinate(out, yc);
    out += 'H';
    append_coordinate(out, to);
    if (bounded) {
        out += "M";
        append_coordinate(out, to);
        out += ' ';
        append_coordinate(out, yc - 5);
        out += "v10";
    }
    out += "\"/>";
    if (bounded && ends.upper.extended() <= ends.lower.extended()) {
        append_text(out, "note", to + 10, yc, "zero width");
    }
    if (!bounded) {
        append_arrowhead(out, to, yc);
    }
    if (finite(subject.mutant_fraction) && subject.mutant_fraction <= x_hi) {
        out += "<circle class=\"estimate\"";
        append_attribute(out, "cx", position(layout.x, subject.mutant_fraction));
        append_attribute(out, "cy", yc);
        out += " r=\"3.5\"/>";
    }
}

} // namespace

void append_profile_plot(std::string &out, const report_subject &subject, const std::string &id) {
    const double level = usable_level(subject.level);
    const profile_threshold threshold = profile_threshold_of(subject, level);
    const auto likelihood = subject.mutant_fraction_likelihood;
    const auto bootstrap = bootstrap_fraction_interval(subject);
    const profile_layout layout =
        profile_layout_of(subject, threshold.value, likelihood, bootstrap);

    const std::string title = "Profile likelihood of the mutant fraction: " + escaped(subject.name);
    open_svg(out, layout.height, id, title,
             profile_description(subject, threshold, level, likelihood, bootstrap));
    append_axes(out, layout.frame, layout.x, layout.x_ticks, layout.y,
                linear_ticks(0, layout.y.hi, 6), "mutant fraction", "profile deviance");
    append_profile_curve(out, subject, layout);
    append_threshold(out, layout, threshold, level, likelihood);
    append_interval_bar(out, layout, subject, 0, "bar-likelihood", "likelihood", likelihood);
    append_interval_bar(out, layout, subject, 1, "bar-bootstrap", "bootstrap", bootstrap);
    out += "</svg>";
}

// ---- forest -------------------------------------------------------------------------------------

namespace {

// Approximate advance of a text in px at a font size, glyph by glyph, at the widths of DejaVu Sans
// (the widest of the fonts the report names, and the usual fallback): wide capitals and m/w at
// 0.95 em, other capitals 0.76 em, digits and lower case 0.66 em, narrow glyphs 0.36 em, anything
// else (non-ASCII) 0.8 em. Generous on purpose: a label a little short of its room is harmless, a
// clipped one is not.
double text_width(std::string_view text, double font_size) {
    double em = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if ((c & 0xC0) != 0x80) {
                em += 0.8; // the first byte of a UTF-8 sequence
            }
        } else if (c == 'M' || c == 'W' || c == 'm' || c == 'w' || c == '@') {
            em += 0.95;
        } else if (c >= 'A' && c <= 'Z') {
            em += 0.76;
        } else if (c == ' ' || c == '.' || c == ',' || c == ':' || c == ';' || c == 'i' ||
                   c == 'l' || c == 'j' || c == '!' || c == '|' || c == '\'' || c == '[' ||
                   c == ']' || c == '(' || c == ')' || c == 't' || c == 'f' || c == 'r') {
            em += 0.36;
        } else {
            em += 0.66;
        }
    }
    return em * font_size;
}

// The widest a forest-plot row label may be before it is shortened, px.
constexpr double MAX_LABEL_WIDTH = 240;

// The label as drawn: shortened with an ellipsis until it fits MAX_LABEL_WIDTH.
std::string fitted_label(const std::string &name) {
    std::size_t chars = ROW_LABEL_CHARS + 40;
    std::string label = shortened(name, chars);
    while (chars > 4 && text_width(label, 12.5) > MAX_LABEL_WIDTH) {
        label = shortened(name, --chars);
    }
    return label;
}

// The numbers beside a row: the estimate and the likelihood interval, or for a fraction that is
// not estimable its one-sided bound.
std::string forest_numbers(const report_subject &s) {
    const interval &l = s.mutant_fraction_likelihood;
    if (fraction_bound_only(s)) {
        return "not estimable [≤ " + format_number(l.upper.extended()) + "]";
    }
    std::string numbers = format_number(s.mutant_fraction);
    if (l.known()) {
        numbers += " [" + format_number(l.lower.extended()) + ", " +
                   (l.upper.is_number() ? format_number(l.upper.extended()) : std::string("∞")) +
                   "]";
    }
    return numbers;
}

// The end of the fraction axis, one for every page of the plot: taken over all subjects (each
// estimate and finite upper end of both intervals, with 5% of room, at most 1; 0.01 where there
// is nothing), so that the pages can be read against each other.
double forest_axis_end(const std::vector<report_subject> &subjects) {
    double x_extent = 0;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        const auto &s = subjects[i];
        if (finite(s.mutant_fraction)) {
            x_extent = std::max(x_extent, s.mutant_fraction);
        }
        if (const auto upper = s.mutant_fraction_likelihood.upper.number();
            upper && s.mutant_fraction_likelihood.known()) {
            x_extent = std::max(x_extent, *upper);
        }
        if (const auto upper = bootstrap_fraction_interval(s).upper.number()) {
            x_extent = std::max(x_extent, *upper);
        }
    }
    x_extent = std::min(x_extent * 1.05, 1.0);
    if (!(x_extent > 0)) {
        x_extent = 0.01;
    }
    return axis_end(x_extent, 6);
}

namespace forest_geometry {
constexpr double TOP = 52; // the legend, then the head of the text column
constexpr double ROW = 24;
constexpr double LEGEND_Y = 14;
} // namespace forest_geometry

// The figure's geometry for the rows [first, last): the label column and the numbers column are
// as wide as their longest text (estimated glyph by glyph at the plot's font size), so that no
// label is clipped at either edge; a name longer than MAX_LABEL_WIDTH is shortened.
struct forest_layout {
    plot_frame frame;
    plot_axis x;
    std::vector<tick_mark> x_ticks;
    double height;
};

forest_layout forest_layout_of(const std::vector<report_subject> &subjects, std::size_t first,
                               std::size_t last) {
    using namespace forest_geometry;
    const double x_hi = forest_axis_end(subjects);
    double label_width = 0;
    double numbers_width = text_width("estimate [likelihood interval]", 11.5);
    for (std::size_t i = first; i < last; ++i) {
        label_width =
            std::max(label_width, text_width(fitted_label(subject_label(subjects[i], i)), 12.5));
        numbers_width = std::max(numbers_width, text_width(forest_numbers(subjects[i]), 12));
    }
    const double left = std::max(80.0, label_width + 18);
    const double right_column = numbers_width + 20; // estimate and likelihood interval as text
    const std::size_t rows = last - first;
    const plot_frame frame{left, TOP, VIEW_WIDTH - left - right_column, ROW * rows + 8};
    return {frame,
            {0, x_hi, frame.left, frame.left + frame.width, false},
            linear_ticks(0, x_hi, 6),
            TOP + frame.height + 52};
}

// The legend on top, outside the data, starting at the data's left edge, or further left when its
// three entries would otherwise run past the right edge (a long subject name widens the label
// column).
void append_forest_legend(std::string &out, const forest_layout &layout, double level,
                          double bootstrap_level) {
    using forest_geometry::LEGEND_Y;
    const std::string likelihood_label = "likelihood " + percent(usable_level(level));
    const std::string bootstrap_label =
        "bootstrap " + percent(usable_level(bootstrap_level)) + " (sine of arcsine interval)";
    const double likelihood_at = 15 + text_width("estimate", 12.5) + 16;
    const double bootstrap_at = likelihood_at + 36 + text_width(likelihood_label, 12.5) + 16;
    const double legend_width = bootstrap_at + 36 + text_width(bootstrap_label, 12.5);
    const double legend_left =
        std::max(4.0, std::min(layout.frame.left, VIEW_WIDTH - 4 - legend_width));
    out += "<g class=\"legend\"><rect class=\"estimate\"";
    append_attribute(out, "x", legend_left);
    append_attribute(out, "y", LEGEND_Y - 4.5);
    out += " width=\"9\" height=\"9\"/>";
    append_text(out, "legend-label", legend_left + 15, LEGEND_Y, "estimate");
    append_line(out, "forest-likelihood", legend_left + likelihood_at, LEGEND_Y,
                legend_left + likelihood_at + 30, LEGEND_Y);
    append_text(out, "legend-label", legend_left + likelihood_at + 36, LEGEND_Y, likelihood_label);
    append_line(out, "forest-bootstrap", legend_left + bootstrap_at, LEGEND_Y,
                legend_left + bootstrap_at + 30, LEGEND_Y);
    append_text(out, "legend-label", legend_left + bootstrap_at + 36, LEGEND_Y, bootstrap_label);
    out += "</g>";
}

// An interval as a line at height y, clamped to the axis, with an arrowhead at the frame's edge
// where it has no upper bound; nothing where an end is unknown or the lower end is not a number.
void append_forest_interval(std::string &out, const forest_layout &layout,
                            std::string_view css_class, const interval &ends, double y) {
    if (!ends.known() || !ends.lower.is_number()) {
        return;
    }
    const double x_hi = layout.x.hi;
    const double from = position(layout.x, std::clamp(ends.lower.extended(), 0.0, x_hi));
    const bool bounded = ends.upper.is_number();
    const double to = bounded ? position(layout.x, std::clamp(ends.upper.extended(), 0.0, x_hi))
                              : layout.frame.left + layout.frame.width;
    append_line(out, css_class, from, y, to, y);
    if (!bounded) {
        append_arrowhead(out, to, y);
    }
}

// The row of the index-th subject, centred at yc: its label (the whole name in a <title>), both
// intervals, the estimate, the bound of a fraction that is not estimable, and the numbers.
void append_forest_row(std::string &out, const forest_layout &layout, const report_subject &s,
                       std::size_t index, double yc) {
    const plot_frame &frame = layout.frame;
    const double x_hi = layout.x.hi;
    out += "<text class=\"row-label\"";
    append_attribute(out, "x", frame.left - 10);
    append_attribute(out, "y", yc);
    const std::string name = subject_label(s, index);
    out += "><title>" + escaped(name) + "</title>" + escaped(fitted_label(name)) + "</text>";
    append_forest_interval(out, layout, "forest-likelihood", s.mutant_fraction_likelihood, yc - 3);
    append_forest_interval(out, layout, "forest-bootstrap", bootstrap_fraction_interval(s), yc + 4);
    if (finite(s.mutant_fraction) && s.mutant_fraction >= 0 && s.mutant_fraction <= x_hi) {
        out += "<rect class=\"estimate point\"";
        append_attribute(out, "x", position(layout.x, s.mutant_fraction) - 4.5);
        append_attribute(out, "y", yc - 7.5);
        out += " width=\"9\" height=\"9\"/>";
    }
    if (fraction_bound_only(s)) {
        // Not estimable: an open triangle at the bound, pointing down towards 0.
        const double bx = position(
            layout.x, std::clamp(s.mutant_fraction_likelihood.upper.extended(), 0.0, x_hi));
        out += "<path class=\"bound-marker\" d=\"M";
        append_coordinate(out, bx - 5);
        out += ' ';
        append_coordinate(out, yc - 8);
        out += "h10l-5 8Z\"/>";
    }
    append_text(out, "row-numbers", frame.left + frame.width + 12, yc, forest_numbers(s));
}

} // namespace

void append_forest_plot(std::string &out, const std::vector<report_subject> &subjects,
                        std::size_t first, std::size_t last, const std::string &id) {
    using namespace forest_geometry;
    last = std::min(last, subjects.size());
    if (first >= last) {
        return;
    }
    const forest_layout layout = forest_layout_of(subjects, first, last);
    const std::string title = "Mutant fraction by subject";
    const std::string desc =
        "For each subject, the estimated mutant fraction (square) with its likelihood interval "
        "(thick line) and its bootstrap interval (thin line, the sine of the interval on the "
        "arcsine scale). The estimates and likelihood intervals are also listed in the summary "
        "table.";
    open_svg(out, layout.height, id, title, desc);
    // A plot_axis for rows only places the grid; the y axis itself has no ticks.
    const plot_axis rows_axis{0, 1, layout.frame.top + layout.frame.height, layout.frame.top,
                              false};
    append_axes(out, layout.frame, layout.x, layout.x_ticks, rows_axis, {}, "mutant fraction", "");
    append_forest_legend(out, layout, subjects[first].level, subjects[first].bootstrap_level);
    append_text(out, "column-head", layout.frame.left + layout.frame.width + 12, TOP - 8,
                "estimate [likelihood interval]");
    for (std::size_t i = first; i < last; ++i) {
        const double yc = TOP + 4 + ROW * static_cast<double>(i - first) + ROW / 2;
        append_forest_row(out, layout, subjects[i], i, yc);
    }
    out += "</svg>";
}

} // namespace mutfreq
