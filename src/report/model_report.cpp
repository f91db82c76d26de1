/*
 * Builds the HTML page of a fitted cohort model by appending markup to one string, from the
 * doctype to the closing tag. The page is written in reading order, and each covariate panel
 * settles its two axes before anything is drawn, because band, curve, interval lines and markers
 * are all placed through them. Nothing is fitted here: estimates, intervals, curves and test
 * results arrive ready in the model, and this code only chooses ranges, handles missing or
 * infinite values and words the captions. Text taken from the model passes through escaped() on
 * its way into the markup, so a new text field needs the same.
 */
#include "report/model_report.hpp"

#include <algorithm>
#include <cmath>

#include "report/html_report.hpp"
#include "report/markup.hpp"
#include "report/methods_section.hpp"
#include "report/svg_plot.hpp"

namespace mutfreq {
namespace {

constexpr double PLOT_HEIGHT = 340;
constexpr double MARKER_SIZE = 7;
// Where a fraction axis ends below when every point is a zero: a fraction of 1 in 10^5 is below
// what any design of a few hundred wells resolves.
constexpr double FLOOR_FRACTION = 1e-5;

// Rounds to a tenth of a percent, so 0.95 gives 95% and 0.975 gives 97.5%.
std::string percent(double level) {
    return format_tick(std::round(level * 1000) / 10) + "%";
}

// The unknown case has to be tested first, since only an end that is known has a sign worth
// reading. An unbounded end carries its direction in the sign of extended(), which picks the
// infinity symbol.
std::string end_text(const interval_end &end) {
    if (end.is_unknown()) {
        return "—";
    }
    return end.is_unbounded() ? (end.extended() > 0 ? "∞" : "−∞") : format_number(end.extended());
}

std::string interval_text(const interval &range) {
    return end_text(range.lower) + " to " + end_text(range.upper);
}

// Writes nine columns, and the header and the row loop must stay in step. The statistic heading
// goes in unescaped, so callers pass a plain literal. Both the main fit and the two-stage fit use
// this table, with a different test named in the heading.
void coefficient_table(std::string &out, const std::vector<report_model_coefficient> &rows,
                       double level, const char *statistic) {
    out += "<table><thead><tr><th class=\"text\">term</th><th>estimate</th><th>" + percent(level) +
           " interval</th><th>" + statistic +
           "</th><th>df</th><th>p</th><th class=\"text\">read as</th><th>estimate</th><th>" +
           percent(level) + " interval</th></tr></thead><tbody>";
    for (const report_model_coefficient &row : rows) {
        // An empty reading blanks the last two cells as well; without that check the default
        // scale_estimate of 0 would be printed as if it were a result.
        out += "<tr><td class=\"text\">" + escaped(row.term) + "</td><td>" +
               format_number(row.estimate) + "</td><td>" + interval_text(row.range) + "</td><td>" +
               escaped(row.statistic) + "</td><td>" + escaped(row.df) + "</td><td>" +
               escaped(row.p) + "</td><td class=\"text\">" + escaped(row.reading) + "</td><td>" +
               (row.reading.empty() ? std::string() : format_number(row.scale_estimate)) +
               "</td><td>" +
               (row.reading.empty() ? std::string() : interval_text(row.scale_range)) +
               "</td></tr>";
    }
    out += "</tbody></table>";
}

// The y axis of a panel: logarithmic for a fraction (from below the smallest figure or end shown
// to above the largest), linear for a mean change.
plot_axis y_axis(const report_model_panel &panel, bool logit, const plot_frame &frame) {
    // Start from an empty range, infinite both ways, so the first accepted value sets both ends. A
    // lower end that is still infinite after the loops means that nothing was accepted.
    double lo = INFINITY;
    double hi = -INFINITY;
    // Infinite and NaN values never stretch the axis. On the logarithmic axis zeros and negatives
    // are skipped too, as they have no logarithm; a lower interval end of 0 is drawn at the foot
    // instead.
    const auto take = [&](double v) {
        if (std::isfinite(v) && (!logit || v > 0)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    };
    for (const report_model_point &p : panel.points) {
        if (p.estimate) {
            take(*p.estimate);
        }
        take(p.range.lower.extended());
        take(p.range.upper.extended());
    }
    // The band vectors are read at the curve's indices, so they must be at least as long as the
    // curve.
    for (std::size_t k = 0; k < panel.curve.size(); ++k) {
        take(panel.curve[k]);
        take(panel.band_lower[k]);
        take(panel.band_upper[k]);
    }
    if (!std::isfinite(lo)) {
        lo = logit ? FLOOR_FRACTION : -1;
        hi = logit ? 1 : 1;
    }
    // Halving the smallest value before rounding down keeps it clear of the foot, where the
    // subjects without an estimate are drawn. Values from 0.003 to 0.03 give an axis from 0.001
    // (0.0015 rounded down) to 0.05. The top is capped at 1 because no fraction exceeds it.
    if (logit) {
        lo = nice_floor(lo / 2);
        hi = std::min(1.0, nice_ceiling(hi));
        if (hi <= lo) {
            hi = lo * 10;
        }
        // The lower end of the axis maps to the frame's bottom edge, because SVG y coordinates
        // grow downwards; px_lo is therefore the larger of the two pixel values.
        return plot_axis{lo, hi, frame.top + frame.height, frame.top, true};
    }
    // A single distinct value gets a margin of 1 on each side, so the axis never has zero width.
    const double pad = hi > lo ? 0.05 * (hi - lo) : 1;
    return plot_axis{lo - pad, hi + pad, frame.top + frame.height, frame.top, false};
}

// Appends one figure with its caption. SVG paints in document order, so the band comes first, then
// the curve, then each subject's interval line followed by its marker.
void append_panel(std::string &out, const report_model &model, const report_model_panel &panel,
                  std::size_t index) {
    // The margins hold the labels: 78 units on the left, 22 on the right, 18 above and 52 below
    // the plotting area.
    const plot_frame frame{78, 18, VIEW_WIDTH - 100, PLOT_HEIGHT - 70};
    double x_lo = INFINITY;
    double x_hi = -INFINITY;
    for (const report_model_point &p : panel.points) {
        x_lo = std::min(x_lo, p.x);
        x_hi = std::max(x_hi, p.x);
    }
    // When all subjects share one x, the range is widened by 1 on each side: a common value of 5
    // gives 4 to 6, and the padding below makes it 3.92 to 6.08. Without this the axis would have
    // no width to scale by.
    if (!(x_hi > x_lo)) {
        x_lo -= 1;
        x_hi += 1;
    }
    const double pad = 0.04 * (x_hi - x_lo);
    const plot_axis x{x_lo - pad, x_hi + pad, frame.left, frame.left + frame.width, false};
    const plot_axis y = y_axis(panel, model.logit, frame);
    // The index keeps the id distinct between the panels of one document.
    const std::string id = "model-" + std::to_string(index);
    // Escaped here once and used again in the caption, so it must not be escaped a second time.
    const std::string title = escaped(model.figure_words) + " against " + escaped(panel.covariate);
    out += "<figure>";
    open_svg(out, PLOT_HEIGHT, id, title,
             "Each subject's own figure with its likelihood interval against " +
                 escaped(panel.covariate) + ", and the model's fitted curve with its band");
    append_axes(out, frame, x, linear_ticks(x.lo, x.hi, 8), y,
                y.log ? log_ticks(y.lo, y.hi) : linear_ticks(y.lo, y.hi, 7),
                escaped(panel.covariate), escaped(model.figure_words));
    // The band, then the curve over it.
    if (!panel.curve.empty()) {
        std::vector<view_point> upper;
        std::vector<view_point> lower;
        std::vector<view_point> curve;
        for (std::size_t k = 0; k < panel.curve_x.size(); ++k) {
            const double px = position(x, panel.curve_x[k]);
            // Places a curve or band value vertically. Finite values are clamped to the axis, a
            // value at or below 0 on a logarithmic axis goes to the foot, and anything else
            // becomes NaN, which the band check below looks for.
            const auto at = [&](double v) {
                return std::isfinite(v) && (!y.log || v > 0)
                           ? position(y, std::clamp(v, y.lo, y.hi))
                           : (y.log && v <= 0 ? y.px_lo : NAN);
            };
            upper.push_back({px, at(panel.band_upper[k])});
            lower.push_back({px, at(panel.band_lower[k])});
            curve.push_back({px, at(panel.curve[k])});
        }
        // A single non-finite edge drops the whole band, since a filled outline cannot have a gap.
        // The curve is still attempted on its own.
        bool band = !upper.empty();
        for (std::size_t k = 0; k < upper.size(); ++k) {
            band = band && std::isfinite(upper[k].y) && std::isfinite(lower[k].y);
        }
        if (band) {
            out += "<path class=\"band\" fill=\"#0072B2\" fill-opacity=\"0.16\" stroke=\"none\" "
                   "d=\"";
            for (std::size_t k = 0; k < upper.size(); ++k) {
                out += k == 0 ? "M" : " L";
                append_coordinate(out, upper[k].x);
                out += ' ';
                append_coordinate(out, upper[k].y);
            }
            // Walks back along the lower edge so that the outline closes without crossing itself:
            // with three samples the path runs u0, u1, u2, l2, l1, l0 and back to u0. The
            // decrement inside the condition lets the unsigned index stop after 0.
            for (std::size_t k = lower.size(); k-- > 0;) {
                out += " L";
                append_coordinate(out, lower[k].x);
                out += ' ';
                append_coordinate(out, lower[k].y);
            }
            out += " Z\"/>";
        }
        const std::string path = clipped_path(curve, frame);
        if (!path.empty()) {
            out += "<path class=\"fit\" stroke=\"#0072B2\" d=\"" + path + "\"/>";
        }
    }
    // The subjects: a filled circle and its interval; a subject with no estimate (no mutant seen)
    // an open triangle at the foot of the axis with its interval up to its upper end.
    const allele_style seen{"#1a1a1a", marker_shape::circle, "", true};
    const allele_style zero{"#D55E00", marker_shape::triangle_down, "", false};
    std::size_t zeros = 0;
    for (const report_model_point &p : panel.points) {
        const double px = position(x, p.x);
        // Unlike the curve's placement, an infinite end here goes to the edge it points to, so an
        // unbounded interval is drawn to the top or foot of the frame. Values at or below the axis
        // start on a logarithmic axis go to the foot without taking a logarithm.
        const auto at = [&](double v) {
            if (!std::isfinite(v)) {
                return v > 0 ? y.px_hi : y.px_lo;
            }
            return y.log && v <= y.lo ? y.px_lo : position(y, std::clamp(v, y.lo, y.hi));
        };
        // An unknown end becomes NaN and suppresses the interval line, while the marker is still
        // drawn.
        const double top = p.range.upper.is_unknown() ? NAN : at(p.range.upper.extended());
        const double bottom = p.range.lower.is_unknown() ? NAN : at(p.range.lower.extended());
        if (std::isfinite(top) && std::isfinite(bottom)) {
            out += "<line class=\"errorbar\" stroke=\"" +
                   std::string(p.estimate ? seen.colour : zero.colour) + "\"";
            append_attribute(out, "x1", px);
            append_attribute(out, "y1", bottom);
            append_attribute(out, "x2", px);
            append_attribute(out, "y2", top);
            out += "/>";
        }
        const std::string tip =
            escaped(p.subject) + ": " +
            (p.estimate ? format_number(*p.estimate) : std::string("no mutant seen")) + " (" +
            interval_text(p.range) + ")";
        if (p.estimate) {
            append_marker(out, seen, px, at(*p.estimate), MARKER_SIZE, "point", tip);
        } else {
            // Counted while drawing, so the caption mentions the triangles only when there are
            // some, and with the right number.
            ++zeros;
            append_marker(out, zero, px, y.px_lo, MARKER_SIZE, "point", tip);
        }
    }
    // The caption is assembled from fragments that carry their own leading punctuation and no
    // closing full stop; the last append supplies it.
    out += "</svg><figcaption><b>" + title +
           ".</b> Circles: each subject's own estimate with its " + percent(model.level) +
           " likelihood interval";
    if (zeros > 0) {
        out += "; open triangles at the foot of the axis: the " + std::to_string(zeros) +
               " subjects with no estimate (no mutant seen), their intervals reaching up to their "
               "upper ends";
    }
    if (!panel.curve.empty()) {
        out += ". Line: the model's fitted " + escaped(model.figure_words) +
               " with the other covariates at their average over the subjects; band: its " +
               percent(model.level) +
               " pointwise interval (Wald, from the observed information of the fit)";
    } else {
        out += ". The covariate enters an interaction, so its fitted curve depends on the other "
               "covariates and is not drawn";
    }
    out += ".</figcaption></figure>";
}

} // namespace

// Returns the complete document. The coefficients, the methods and the footer are always written;
// the warnings, two-stage and covariate parts appear only when the model holds data for them.
std::string render_model_report(const report_model &model, const report_provenance &provenance) {
    std::string out;
    // The content policy blocks every load except inline styles, so a script, image or web font
    // added to the page would not work unless this line changed too.
    out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"/>"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'\"/>"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>"
           "<title>mutfreq cohort model</title><style>";
    out += report_style();
    out += "</style></head><body><header><h1>Cohort model</h1><p class=\"lead\">" +
           escaped(model.figure_words) + ", <code>" + escaped(model.formula) + "</code>; " +
           std::to_string(model.subjects) + " subjects in " + std::to_string(model.groups) +
           " groups; intervals at " + percent(model.level) + ".</p></header>";
    out += "<section id=\"coefficients\"><h2>Coefficients</h2><p>On the " +
           std::string(model.logit ? "logit" : "identity") +
           " scale with profile-likelihood intervals and the likelihood-ratio test of each term, "
           "and read on the figure's scale.</p>";
    coefficient_table(out, model.coefficients, model.level, "LR");
    out += "<p>";
    // Sigma exists only with a random intercept. Its sentence ends with a space so that the
    // log-likelihood can follow in the same paragraph.
    if (model.random_intercept) {
        out += "σ = " + format_number(model.sigma) + " (" + percent(model.level) + " interval " +
               interval_text(model.sigma_range) + ")" +
               (model.sigma_test.empty() ? std::string() : "; " + escaped(model.sigma_test)) + ". ";
    }
    out += "Log-likelihood " + format_number(model.log_likelihood, 8) + ".";
    if (!model.left_out.empty()) {
        out += " Left out, their figure not estimable:";
        for (const std::string &name : model.left_out) {
            out += ' ';
            out += escaped(name);
        }
        out += ".";
    }
    out += "</p>";
    if (!model.warnings.empty()) {
        out += "<div class=\"warnings\"><p>Warnings</p><ul>";
        for (const std::string &warning : model.warnings) {
            out += "<li>" + escaped(warning) + "</li>";
        }
        out += "</ul></div>";
    }
    out += "</section>";
    if (!model.two_stage.empty()) {
        out += "<section id=\"two-stage\"><h2>Two-stage fit, for contrast</h2><p>" +
               escaped(model.two_stage_note) + "</p>";
        coefficient_table(out, model.two_stage, model.level, "F");
        out += "</section>";
    }
    if (!model.panels.empty()) {
        out += "<section id=\"covariates\"><h2>Figures against the covariates</h2>";
        for (std::size_t i = 0; i < model.panels.size(); ++i) {
            append_panel(out, model, model.panels[i], i);
        }
        out += "</section>";
    }
    append_model_methods_section(out, model, provenance);
    append_report_footer(out, provenance);
    out += "</body></html>\n";
    return out;
}

} // namespace mutfreq
