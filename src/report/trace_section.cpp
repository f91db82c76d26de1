/*
 * Draws the traces part of the report as HTML figures with SVG inside. append_trace_section writes
 * the heading, then calls append_run for each run, which lays its wells out as a grid of small
 * tiles, and append_panel for each flagged size standard, with its channel on the left and its fit
 * on the right. Tiles and panels share one path: find the data range, build two axes, thin the
 * trace with drawn_points, draw it with append_polyline, then set marks over the apexes found by
 * apex_near. Text from the data passes through escaped on its way out, after any joining or
 * shortening.
 */
#include "report/trace_section.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/markup.hpp"

namespace mutfreq {
namespace {

// Geometry of the small multiples, in view-box units: six tiles a row across the figure's width
// (a 96-well plate's row of twelve takes two rows of tiles), each with a line for its well and
// sample above the plot and one for the size range below. A plot 112 units wide keeps at most 224
// points of a trace.
constexpr int TILES_PER_ROW = 6;
constexpr double TILE_WIDTH = VIEW_WIDTH / TILES_PER_ROW;
// Title 16 and plot 58 leave 22 units under the plot for the size range, whose baseline is 11
// below the frame, and for the gap to the next row. The three heights have to be changed together.
constexpr double TILE_HEIGHT = 96;
constexpr double TILE_PAD = 4;
constexpr double TILE_TITLE = 16;
constexpr double TILE_PLOT_HEIGHT = 58;
constexpr double LEGEND_HEIGHT = 42;
// Sample names longer than this are shortened in a tile's title (the whole name in its tooltip).
constexpr std::size_t TILE_NAME_CHARS = 15;
// The text of the tiles, smaller than the figures' 12.5 units: a tile is a sixth of the width.
constexpr const char *TILE_TEXT = "font-size:9.5px";
// A mark sits this far above the apex it points at, and is this wide.
constexpr double MARK_GAP = 5;
constexpr double MARK_SIZE = 7;
// Fragment labels nearer than this (units) are set on alternate lines: "139" and "150" fit 18.
constexpr double LABEL_SPACING = 18;

// Geometry of a size standard's panel: its trace on the left, the fit on the right.
constexpr double PANEL_HEIGHT = 250;
// The left frame ends at 476, which leaves 80 units before the fit for its y labels and title.
// Both end at 204; append_axes sets the x title 36 lower, at 240, inside PANEL_HEIGHT.
constexpr plot_frame STANDARD_FRAME{56, 34, 420, 170};
constexpr plot_frame FIT_FRAME{556, 34, 150, 170};
// The finest residual scale of the fit (bp): residuals of a good fit, a few hundredths of a base,
// then show as the flat line they are.
constexpr double MIN_RESIDUAL_SCALE = 0.2;

constexpr const char *TRACE_COLOUR = "#1a1a1a";
constexpr const char *FAILED_FILL = "#fdf1e8";
constexpr const char *FLAG_COLOUR = "#D55E00";

// The marks' styles: the called alleles filled, in the plots' colours of progenitors and mutants
// (Okabe & Ito); the dropped peaks open, each reason its own shape.
allele_style mark_style(trace_mark_kind kind) {
    // There is no default case, so a compiler can warn about a kind added without a style; the
    // return after the switch serves a value that matches no case. The legend draws its samples
    // through this function too, so tiles and legend agree.
    switch (kind) {
    case trace_mark_kind::progenitor:
        return {"#0072B2", marker_shape::triangle_down, "", true};
    case trace_mark_kind::mutant:
        return {"#D55E00", marker_shape::triangle_down, "", true};
    case trace_mark_kind::stutter:
        return {"#707070", marker_shape::circle, "", false};
    case trace_mark_kind::below_height:
        return {"#707070", marker_shape::square, "", false};
    case trace_mark_kind::below_relative_height:
        return {"#707070", marker_shape::triangle_up, "", false};
    case trace_mark_kind::off_ladder:
        return {"#CC79A7", marker_shape::diamond, "", false};
    }
    return {"#000000", marker_shape::circle, "", false};
}

const char *mark_words(trace_mark_kind kind) {
    switch (kind) {
    case trace_mark_kind::progenitor:
        return "progenitor";
    case trace_mark_kind::mutant:
        return "mutant";
    case trace_mark_kind::stutter:
        return "dropped: stutter";
    case trace_mark_kind::below_height:
        return "dropped: below the height threshold";
    case trace_mark_kind::below_relative_height:
        return "dropped: below the relative height";
    case trace_mark_kind::off_ladder:
        return "dropped: off-ladder";
    }
    return "";
}

// A size in bp as the sizing software's exports give it: two decimals.
std::string size_text(double size) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", size);
    return text;
}

// A height for a tile's corner: "850", "12k", "1.5k".
std::string short_rfu(double rfu) {
    if (rfu < 1000) {
        return format_tick(std::round(rfu));
    }
    return format_tick(std::round(rfu / 100) / 10) + "k";
}

// Puts anchor, style and text into the markup as they are, so a text from the data has to be
// escaped by the caller. A null fill leaves the colour to the style sheet.
void append_text(std::string &out, double x, double y, const char *anchor, std::string_view text,
                 const char *style, const char *fill = nullptr) {
    out += "<text";
    append_attribute(out, "x", x);
    append_attribute(out, "y", y);
    out += " text-anchor=\"";
    out += anchor;
    out += "\" style=\"";
    out += style;
    // In the style attribute: the report's style sheet colours every text, over an attribute.
    if (fill != nullptr) {
        out += ";fill:";
        out += fill;
    }
    out += "\">";
    out += text;
    out += "</text>";
}

// The points of a trace in view-box units, decimated to the frame's columns.
std::vector<view_point> drawn_points(const std::vector<trace_point> &points, const plot_axis &x,
                                     const plot_axis &y, const plot_frame &frame) {
    std::vector<view_point> view;
    view.reserve(points.size());
    for (const trace_point &p : points) {
        // Points outside the size range are dropped, and so are those with a NaN position, as the
        // comparisons then fail. Heights are held within the y axis instead, so a point beyond it
        // is drawn at the edge. Where a point without a finite height is left out, the line joins
        // its neighbours directly.
        if (p.x >= x.lo && p.x <= x.hi && std::isfinite(p.y)) {
            view.push_back({position(x, p.x), position(y, std::clamp(p.y, y.lo, y.hi))});
        }
    }
    return decimate_min_max(view, frame.left, 1);
}

void append_polyline(std::string &out, const std::vector<view_point> &points,
                     const plot_frame &frame) {
    const std::string d = clipped_path(points, frame);
    if (!d.empty()) {
        out += "<path fill=\"none\" stroke=\"";
        out += TRACE_COLOUR;
        out += "\" stroke-width=\"0.8\" stroke-linejoin=\"round\" d=\"" + d + "\"/>";
    }
}

// The tallest value of the trace within `half_width` of x: where a mark's peak stands in the drawn
// trace (the peak's own height is above its baseline, the drawing's is the signal).
double apex_near(const std::vector<trace_point> &points, double x, double half_width,
                 double fallback) {
    double top = -INFINITY;
    for (const trace_point &p : points) {
        if (std::abs(p.x - x) <= half_width) {
            // top has to be the first argument: std::max returns it when p.y is NaN, as the
            // comparison is then false. The other way round, a NaN would be taken over and the
            // maximum so far lost.
            top = std::max(top, p.y);
        }
    }
    return std::isfinite(top) ? top : fallback;
}

// Two lines above the tiles: the called alleles and the QC cues, then the dropped peaks.
void append_legend(std::string &out) {
    struct entry {
        trace_mark_kind kind;
        const char *label;
        double x;
        double y;
    };
    const entry entries[] = {
        {trace_mark_kind::progenitor, "progenitor", 0, 10},
        {trace_mark_kind::mutant, "mutant", 110, 10},
        {trace_mark_kind::stutter, "dropped: stutter", 0, 28},
        {trace_mark_kind::below_height, "below threshold", 140, 28},
        {trace_mark_kind::below_relative_height, "below relative height", 270, 28},
        {trace_mark_kind::off_ladder, "off-ladder", 440, 28},
    };
    for (const entry &e : entries) {
        append_marker(out, mark_style(e.kind), e.x + 6, e.y, 9, "legend-marker");
        out += "<text class=\"legend-label\"";
        append_attribute(out, "x", e.x + 16);
        append_attribute(out, "y", e.y);
        out += '>';
        out += e.label;
        out += "</text>";
    }
    append_text(out, 220, 14, "start", "QC", "font-size:11px;font-weight:600", FLAG_COLOUR);
    append_text(out, 240, 14, "start", "size standard flagged (drawn below)", "font-size:11px");
    out += "<rect x=\"470\" y=\"4\" width=\"14\" height=\"12\" fill=\"";
    out += FAILED_FILL;
    out += "\" stroke=\"#c8c8c8\" stroke-width=\"0.8\"/>";
    append_text(out, 490, 14, "start", "failed, left out of the counts", "font-size:11px");
}

// Draws one well with its top left corner at (left, top), in one of three forms: failed, without
// data, or with trace and marks. Name, QC cue and background come first and are common to all
// three. Each way out must close the group, or the following tiles would end up inside it.
void append_tile(std::string &out, const report_trace_well &well, double left, double top) {
    const plot_frame frame{left + TILE_PAD, top + TILE_TITLE, TILE_WIDTH - 2 * TILE_PAD,
                           TILE_PLOT_HEIGHT};
    const std::string name = (well.well.empty() ? "" : well.well + " ") + well.sample;
    out += "<g><title>" + escaped(name + " (" + well.subject + ")") +
           (well.failure.empty() ? "" : escaped(": failed, " + well.failure)) + "</title>";
    // Shortened first and escaped second: the other way round, the cut could fall inside an escape
    // sequence and leave broken markup, and the escapes would count towards the length.
    append_text(out, frame.left, top + 11, "start", escaped(shortened(name, TILE_NAME_CHARS)),
                "font-size:10px;font-weight:600");
    if (well.flagged) {
        append_text(out, frame.left + frame.width, top + 11, "end", "QC",
                    "font-size:10px;font-weight:600", FLAG_COLOUR);
    }
    out += "<rect";
    append_attribute(out, "x", frame.left);
    append_attribute(out, "y", frame.top);
    append_attribute(out, "width", frame.width);
    append_attribute(out, "height", frame.height);
    out += " fill=\"";
    out += well.failure.empty() ? "#ffffff" : FAILED_FILL;
    out += "\" stroke=\"#c8c8c8\" stroke-width=\"0.8\"/>";
    const double bottom = frame.top + frame.height;
    if (!well.failure.empty()) {
        append_text(out, frame.left + frame.width / 2, frame.top + frame.height / 2 - 4, "middle",
                    "failed", "font-size:10px;font-weight:600", FLAG_COLOUR);
        append_text(out, frame.left + frame.width / 2, frame.top + frame.height / 2 + 9, "middle",
                    escaped(shortened(well.failure, 24)), TILE_TEXT);
        out += "</g>";
        return;
    }
    // Written as a negation so that a NaN bound ends up here as well. Equal bounds must not go on,
    // since position divides by their distance.
    if (!(well.hi > well.lo) || well.points.empty()) {
        append_text(out, frame.left + frame.width / 2, frame.top + frame.height / 2 + 3, "middle",
                    "no sized scans in range", TILE_TEXT);
        out += "</g>";
        return;
    }
    double y_lo = INFINITY;
    double y_hi = -INFINITY;
    for (const trace_point &p : well.points) {
        // The same test as in drawn_points, so a tall point outside the size range does not squash
        // what is drawn.
        if (p.x >= well.lo && p.x <= well.hi && std::isfinite(p.y)) {
            y_lo = std::min(y_lo, p.y);
            y_hi = std::max(y_hi, p.y);
        }
    }
    // Without a finite point in the range, 0 to 1 gives the axis a valid span for an empty plot.
    if (!std::isfinite(y_lo)) {
        y_lo = 0;
        y_hi = 1;
    }
    y_lo = std::min(y_lo, 0.0);
    // Headroom above the tallest peak for the marks over it.
    const double headroom = (MARK_GAP + MARK_SIZE) / frame.height;
    // At least 1, so a flat trace at 0 still has an axis with two different ends. With a headroom
    // of 12 / 58, about 0.207, a peak of 1000 gets an axis up to 1207 and rises 48 of the 58
    // units; its mark is centred 5 above that, about 5 below the frame's top.
    const double span = std::max(y_hi - y_lo, 1.0);
    const plot_axis x{well.lo, well.hi, frame.left, frame.left + frame.width, false};
    const plot_axis y{y_lo, y_lo + span * (1 + headroom), bottom, frame.top, false};
    append_polyline(out, drawn_points(well.points, x, y, frame), frame);
    for (const report_trace_mark &mark : well.marks) {
        if (!(mark.size >= well.lo && mark.size <= well.hi)) {
            continue;
        }
        // The window is 0.5 bp either side, as x is a size here. The mark's own height serves
        // where the trace has no point that close.
        const double apex = apex_near(well.points, mark.size, 0.5, mark.height);
        const double px = position(x, mark.size);
        // Smaller y is higher, so std::max holds the mark down: its centre stays at least half its
        // size below the frame's top.
        const double py = std::max(position(y, std::clamp(apex, y.lo, y.hi)) - MARK_GAP,
                                   frame.top + MARK_SIZE / 2);
        std::string tip =
            size_text(mark.size) + " bp, " + format_tick(std::round(mark.height)) + " RFU: ";
        // With an allele of 0 the words stand alone; otherwise the tooltip ends like "allele 12
        // (mutant)".
        tip += mark.allele != 0
                   ? "allele " + std::to_string(mark.allele) + " (" + mark_words(mark.kind) + ")"
                   : mark_words(mark.kind);
        append_marker(out, mark_style(mark.kind), px, py, MARK_SIZE, "point", escaped(tip));
    }
    append_text(out, frame.left + frame.width - 2, frame.top + 9, "end", short_rfu(y_hi), TILE_TEXT,
                "#555555");
    append_text(out, frame.left, bottom + 11, "start", format_tick(std::round(well.lo)), TILE_TEXT);
    append_text(out, frame.left + frame.width, bottom + 11, "end",
                format_tick(std::round(well.hi)) + " bp", TILE_TEXT);
    out += "</g>";
}

// The number of rows is rounded up: 13 wells give (13 + 5) / 6 = 3 rows, and the figure's height
// follows from it. The id comes from the run's index and not its name, which could hold spaces or
// occur twice; each run therefore needs its own index.
void append_run(std::string &out, const report_trace_run &run, std::size_t index,
                const std::string &dye) {
    const std::size_t rows = (run.wells.size() + TILES_PER_ROW - 1) / TILES_PER_ROW;
    const std::string id = "traces-" + std::to_string(index + 1);
    out += "<figure>";
    open_svg(out, LEGEND_HEIGHT + TILE_HEIGHT * static_cast<double>(rows), id,
             "Traces of run " + escaped(run.run),
             std::to_string(run.wells.size()) + " wells' traces in the " + escaped(dye) +
                 " channel, in plate order, with the peaks called and dropped marked");
    append_legend(out);
    // The remainder is the column and the quotient the row: i = 7 lands in column 1 of row 1, at
    // left 120 and top 42 + 96 = 138. Wells are placed in the order given, so the caller has to
    // supply them in plate order.
    for (std::size_t i = 0; i < run.wells.size(); ++i) {
        append_tile(out, run.wells[i], TILE_WIDTH * static_cast<double>(i % TILES_PER_ROW),
                    LEGEND_HEIGHT + TILE_HEIGHT * static_cast<double>(i / TILES_PER_ROW));
    }
    out += "</svg><figcaption><b>Traces of run " + escaped(run.run) +
           ".</b> Fluorescence (RFU) of the marker's dye against size (bp) over each subject's "
           "size range, one well per panel in plate order, each panel scaled to its tallest "
           "point (top right). Filled triangles: peaks called as alleles; open marks: peaks "
           "dropped. Hover over a mark for its size, height and call. A red QC names a sample "
           "whose size standard is shown below; a shaded panel a sample that failed and was "
           "left out of the counts.</figcaption></figure>";
}

// The two halves are drawn independently: the channel needs points at more than one scan, the fit
// at least one matched fragment, and either can be absent without the other. The caption mentions
// the fit under the same condition that draws it.
void append_panel(std::string &out, const report_standard_panel &panel, std::size_t index) {
    const std::string id = "standard-" + std::to_string(index + 1);
    const std::string name = (panel.well.empty() ? "" : panel.well + " ") + panel.sample;
    std::string flags;
    for (const std::string &flag : panel.flags) {
        flags += (flags.empty() ? "" : "; ") + flag;
    }
    out += "<figure>";
    open_svg(out, PANEL_HEIGHT, id, "Size standard of " + escaped(name),
             "The " + escaped(panel.dye) + " channel with the matched fragments of " +
                 escaped(panel.standard) +
                 ", and each fragment's size from the others against its own");
    out += "<text class=\"panel-title\" x=\"0\" y=\"16\">" +
           escaped(shortened(name, 40) + ": " +
                   (panel.standard.empty() || panel.expected == 0
                        ? std::string("no size standard to match")
                        : panel.standard + ", " + std::to_string(panel.matched.size()) + " of " +
                              std::to_string(panel.expected) + " fragments matched")) +
           "</text>";
    // The channel.
    double s_lo = INFINITY;
    double s_hi = -INFINITY;
    double r_lo = INFINITY;
    double r_hi = -INFINITY;
    for (const trace_point &p : panel.points) {
        if (std::isfinite(p.x) && std::isfinite(p.y)) {
            s_lo = std::min(s_lo, p.x);
            s_hi = std::max(s_hi, p.x);
            r_lo = std::min(r_lo, p.y);
            r_hi = std::max(r_hi, p.y);
        }
    }
    // Also false without a finite point, since s_lo and s_hi then still hold the infinities they
    // began with. A single scan fails too, as position could not divide by its zero range.
    if (s_hi > s_lo) {
        r_lo = std::min(r_lo, 0.0);
        // At least 1 RFU of range, 8 % of headroom, then up to a round number: 4300 gives 4644 and
        // so 5000.
        r_hi = nice_ceiling(std::max(r_hi, r_lo + 1) * 1.08);
        const plot_axis x{s_lo, s_hi, STANDARD_FRAME.left,
                          STANDARD_FRAME.left + STANDARD_FRAME.width, false};
        const plot_axis y{r_lo, r_hi, STANDARD_FRAME.top + STANDARD_FRAME.height,
                          STANDARD_FRAME.top, false};
        append_axes(out, STANDARD_FRAME, x, linear_ticks(s_lo, s_hi, 7), y,
                    linear_ticks(r_lo, r_hi, 5), "scan", "RFU");
        append_polyline(out, drawn_points(panel.points, x, y, STANDARD_FRAME), STANDARD_FRAME);
        double last_label = -INFINITY;
        bool raised = false;
        for (const report_ladder_point &m : panel.matched) {
            if (!(m.scan >= s_lo && m.scan <= s_hi)) {
                continue;
            }
            // x is a scan number here, so the window is two scans either side; without a point
            // there, the mark goes to the foot of the trace's range.
            const double apex = apex_near(panel.points, m.scan, 2, r_lo);
            const double px = position(x, m.scan);
            const double py =
                std::max(position(y, std::clamp(apex, r_lo, r_hi)) - MARK_GAP, STANDARD_FRAME.top);
            append_marker(out, mark_style(trace_mark_kind::progenitor), px, py, MARK_SIZE, "point",
                          escaped(format_tick(m.size) + " bp at scan " + format_number(m.scan, 5) +
                                  ", residual " + format_number(m.residual, 2) + " bp"));
            // A label closer than LABEL_SPACING to the one before it goes a line higher.
            const bool crowded = px - last_label < LABEL_SPACING && !raised;
            // Remembered so that the lines alternate: labels at 100, 110 and 120 go low, high,
            // low, and the two low ones are 20 apart. This counts on matched fragments in
            // ascending scan order.
            raised = crowded;
            last_label = px;
            append_text(out, px, py - 6 - (crowded ? 9 : 0), "middle", format_tick(m.size),
                        "font-size:8.5px");
        }
    } else {
        append_text(out, STANDARD_FRAME.left + STANDARD_FRAME.width / 2,
                    STANDARD_FRAME.top + STANDARD_FRAME.height / 2, "middle",
                    "the standard's channel is empty", "font-size:11px");
    }
    // The fit: each matched fragment's leave-one-out size minus its expected size, against the
    // expected size, on a scale symmetric about zero and never finer than MIN_RESIDUAL_SCALE.
    if (!panel.matched.empty()) {
        double z_lo = INFINITY;
        double z_hi = -INFINITY;
        double worst = MIN_RESIDUAL_SCALE;
        for (const report_ladder_point &m : panel.matched) {
            z_lo = std::min(z_lo, m.size);
            z_hi = std::max(z_hi, m.size);
            if (std::isfinite(m.residual)) {
                worst = std::max(worst, std::abs(m.residual));
            }
        }
        z_lo = 0;
        z_hi = nice_ceiling(std::max(z_hi, 1.0));
        // Widened by a tenth and rounded up to 1, 2 or 5 times a power of ten: the starting value
        // of 0.2 gives 0.22 and so a scale of ±0.5, a largest residual of 0.9 gives 0.99 and so
        // ±1.
        worst = nice_ceiling(worst * 1.1);
        const plot_axis x{z_lo, z_hi, FIT_FRAME.left, FIT_FRAME.left + FIT_FRAME.width, false};
        const plot_axis y{-worst, worst, FIT_FRAME.top + FIT_FRAME.height, FIT_FRAME.top, false};
        append_axes(out, FIT_FRAME, x, linear_ticks(z_lo, z_hi, 3), y,
                    linear_ticks(-worst, worst, 5), "expected size (bp)",
                    "observed − expected (bp)");
        out += "<line stroke=\"#0072B2\" stroke-width=\"1.2\"";
        append_attribute(out, "x1", FIT_FRAME.left);
        append_attribute(out, "x2", FIT_FRAME.left + FIT_FRAME.width);
        append_attribute(out, "y1", position(y, 0));
        append_attribute(out, "y2", position(y, 0));
        out += "/>";
        for (const report_ladder_point &m : panel.matched) {
            if (!std::isfinite(m.residual)) {
                continue;
            }
            append_marker(out, {"#1a1a1a", marker_shape::circle, "", false}, position(x, m.size),
                          position(y, m.residual), 5, "point",
                          escaped(format_tick(m.size) + " bp: observed − expected " +
                                  format_number(m.residual, 2) + " bp"));
        }
    }
    out += "</svg><figcaption><b>Size standard of " + escaped(name) + " (" + escaped(panel.dye) +
           ").</b> " + escaped(flags) +
           ". Left: the standard's channel, its matched fragments marked with their sizes.";
    if (!panel.matched.empty()) {
        out += " Right: each fragment sized from the others (left out of the curves in turn) "
               "minus its expected size; largest " +
               format_number(panel.max_residual, 2) + " bp, root mean square " +
               format_number(panel.rms_residual, 2) + " bp.";
    }
    out += "</figcaption></figure>";
}

} // namespace

// Walks runs of neighbouring points in the same column and keeps the lowest and the highest of
// each, so a peak narrower than a column survives, where taking one point in so many could miss
// it. Points have to come in order of x, or a column is split into several runs. column must be
// above 0.
std::vector<view_point> decimate_min_max(const std::vector<view_point> &points, double x0,
                                         double column) {
    std::vector<view_point> out;
    std::size_t i = 0;
    while (i < points.size()) {
        const double key = std::floor((points[i].x - x0) / column);
        std::size_t low = i;
        std::size_t high = i;
        std::size_t j = i + 1;
        for (; j < points.size() && std::floor((points[j].x - x0) / column) == key; ++j) {
            if (points[j].y < points[low].y) {
                low = j;
            }
            if (points[j].y > points[high].y) {
                high = j;
            }
        }
        // Written in their original order, so the line does not run backwards. Points at x 0.1,
        // 0.4 and 0.8 with y 5, 9 and 2 in one column give (0.4, 9), then (0.8, 2). A flat or
        // single-point column gives one point, as low and high are then the same.
        out.push_back(points[std::min(low, high)]);
        if (low != high) {
            out.push_back(points[std::max(low, high)]);
        }
        i = j;
    }
    return out;
}

void append_trace_section(std::string &out, const report_traces &traces) {
    // Either list is enough for the section, so panels can appear without tiles and tiles without
    // panels.
    if (traces.runs.empty() && traces.standards.empty()) {
        return;
    }
    out += "<section class=\"traces\" id=\"traces\"><h2>Traces</h2><p class=\"note\">The "
           "instrument's traces of the " +
           escaped(traces.dye) + " channel, sized against each sample's size standard by " +
           (traces.cubic_sizing ? std::string("the natural cubic spline through its fragments")
                                : std::string("the local Southern method (Elder &amp; Southern "
                                              "1983)")) +
           ", with the peaks the calling kept and those it dropped.</p>";
    for (std::size_t i = 0; i < traces.runs.size(); ++i) {
        append_run(out, traces.runs[i], i, traces.dye);
    }
    if (!traces.standards.empty()) {
        out += "<h3>Size standards with a QC flag</h3>";
        for (std::size_t i = 0; i < traces.standards.size(); ++i) {
            append_panel(out, traces.standards[i], i);
        }
        // Sits inside the check on standards, so these names are listed just where at least one
        // panel is drawn.
        if (!traces.unshown_standards.empty()) {
            std::string names;
            for (const std::string &name : traces.unshown_standards) {
                names += (names.empty() ? "" : ", ") + name;
            }
            out += "<p class=\"note\">Also flagged, not drawn: " + escaped(names) + ".</p>";
        }
    }
    out += "</section>";
}

} // namespace mutfreq
