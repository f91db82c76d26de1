/*
 * Writes the shared parts of the report's plots as SVG markup, each appended to a string the
 * caller owns. A caller builds a plot_axis from its data range and gets ticks from log_ticks or
 * linear_ticks; append_axes then places grid, ticks and labels through position, the same mapping
 * callers use for their data, so the two line up. Lines go through clipped_path and points through
 * append_marker. Nothing is kept between calls, so the order of calls alone decides which shape
 * lies on top. open_svg leaves its element open, and the caller writes the closing tag.
 */
#include "report/svg_plot.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "report/markup.hpp"

namespace mutfreq {
namespace {

// Okabe-Ito colours: blue and bluish green for progenitors; vermillion, reddish purple, orange and
// black for mutants. Sky blue and yellow are left out: too light on white paper for thin lines.
constexpr std::array<const char *, 2> PROGENITOR_COLOURS = {"#0072B2", "#009E73"};
// Tied to MUTANT_COLOUR_COUNT in the header: with fewer colours than the count, the rest of the
// array would be null pointers, which style_of would hand out as colours.
constexpr std::array<const char *, MUTANT_COLOUR_COUNT> MUTANT_COLOURS = {"#D55E00", "#CC79A7",
                                                                          "#E69F00", "#000000"};
// Dash patterns of mutant lines, in view-box units: dashed, dotted, dash-dot.
constexpr std::array<const char *, 3> MUTANT_DASHES = {"7 4", "2 3", "9 3 2 3"};
constexpr std::array<marker_shape, 3> MUTANT_MARKERS = {
    marker_shape::triangle_up, marker_shape::diamond, marker_shape::triangle_down};

// Length of a tick outside the axis line, and the gap between tick and label, in view-box units.
constexpr double TICK_LENGTH = 5;
constexpr double LABEL_GAP = 4;

// The y axis title's baseline lies this far left of the axis line where the tick labels are short;
// where they are wider, it moves left of the widest by TITLE_CLEARANCE (its descenders, which point
// right once the title is turned, and a gap).
constexpr double Y_TITLE_OFFSET = 46;
constexpr double TITLE_CLEARANCE = 7;
// Width of a tick label's character in view-box units: the advance of a digit in the sans-serif
// faces of the report's CSS (about 0.556 em) at the tick labels' 12.5 px, rounded up so that the
// estimate errs wide; a point or a minus sign is narrower, so a label is never wider than this.
constexpr double TICK_CHARACTER_WIDTH = 7.2;

// Splits value, which must be above 0, into a power of ten and a mantissa m from 1 up to 10, then
// rounds m to 1, 2, 5 or 10. For 37 the power is 10 and m is 3.7, so rounding up gives 50 and
// rounding down 20.
double mantissa_step(double value, bool up) {
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    const double m = value / power;
    // A relative slack so that 0.2 computed as 2.0000000000000004e-1 stays 0.2.
    constexpr double SLACK = 1e-9;
    if (up) {
        for (const double step : {1.0, 2.0, 5.0, 10.0}) {
            if (m <= step * (1 + SLACK)) {
                return step * power;
            }
        }
        return 10 * power;
    }
    // Descending, so the first step that fits is the largest. 10 is in the list for a value a
    // rounding error under a power of ten: 99.99999999999 counts as 100 instead of falling to 50.
    for (const double step : {10.0, 5.0, 2.0, 1.0}) {
        if (m >= step * (1 - SLACK)) {
            return step * power;
        }
    }
    return power;
}

} // namespace

// Interpolates between the pixel ends, on log10 of the bounds and the value for a log axis: 1e-8
// on [1e-9, 1e-7] is halfway. px_lo may be greater than px_hi, which lets a y axis grow upwards.
// lo and hi must differ, as their distance is the divisor. A value outside them lands outside the
// pixel range.
double position(const plot_axis &axis, double value) {
    const double from = axis.log ? std::log10(axis.lo) : axis.lo;
    const double to = axis.log ? std::log10(axis.hi) : axis.hi;
    const double v = axis.log ? std::log10(value) : value;
    return axis.px_lo + (v - from) / (to - from) * (axis.px_hi - axis.px_lo);
}

double nice_ceiling(double value) {
    return mantissa_step(value, true);
}
double nice_floor(double value) {
    return mantissa_step(value, false);
}

std::vector<tick_mark> log_ticks(double lo, double hi) {
    std::vector<tick_mark> ticks;
    const double decades = std::log10(hi / lo);
    const int first = static_cast<int>(std::floor(std::log10(lo)));
    const int last = static_cast<int>(std::ceil(std::log10(hi)));
    constexpr double SLACK = 1e-9;
    for (int e = first; e <= last; ++e) {
        const double power = std::pow(10.0, e);
        for (const double m : {1.0, 2.0, 5.0}) {
            const double value = m * power;
            // The slack keeps a tick that sits on a bound when the computed value rounds to just
            // beyond it.
            if (value < lo * (1 - SLACK) || value > hi * (1 + SLACK)) {
                continue;
            }
            if (m != 1.0 && decades > 6) {
                continue;
            }
            ticks.push_back({value, m == 1.0 || decades <= 3});
        }
    }
    return ticks;
}

std::vector<tick_mark> linear_ticks(double lo, double hi, int max_ticks) {
    std::vector<tick_mark> ticks;
    max_ticks = std::max(max_ticks, 2);
    // n ticks have n - 1 gaps, so a step of at least the range over n - 1 gives no more than n
    // ticks. For [0, 850] and 5 ticks, 212.5 goes up to 500, which leaves ticks at 0 and 500.
    double step = nice_ceiling((hi - lo) / (max_ticks - 1));
    const double first = std::ceil(lo / step - 1e-9);
    for (int i = 0;; ++i) {
        // Multiplied out from the index instead of added up, so rounding errors do not pile up
        // along the axis.
        const double value = (first + i) * step;
        if (value > hi + step * 1e-9 || i > max_ticks) {
            break;
        }
        // Exact zero rather than -0 or 1e-17 from the multiplication.
        ticks.push_back({std::fabs(value) < step * 1e-9 ? 0.0 : value, true});
    }
    return ticks;
}

// The index counts from 0 within its kind and wraps round the tables. Mutant 4 has the colour of
// mutant 0 (4 % 4 = 0) but the marker and dashes of mutant 1 (4 % 3 = 1).
allele_style style_of(bool progenitor, int index) {
    if (progenitor) {
        const auto i = static_cast<std::size_t>(index) % PROGENITOR_COLOURS.size();
        return {PROGENITOR_COLOURS[i], i == 0 ? marker_shape::circle : marker_shape::square, "",
                true};
    }
    const auto i = static_cast<std::size_t>(index);
    return {MUTANT_COLOURS[i % MUTANT_COLOURS.size()], MUTANT_MARKERS[i % MUTANT_MARKERS.size()],
            MUTANT_DASHES[i % MUTANT_DASHES.size()], false};
}

void append_attribute(std::string &out, std::string_view name, double value) {
    out += ' ';
    out += name;
    out += "=\"";
    append_coordinate(out, value);
    out += '"';
}

void append_marker(std::string &out, const allele_style &style, double x, double y, double size,
                   std::string_view css_class, std::string_view tooltip) {
    const double r = size / 2;
    // Has to come last for a marker, as it ends the element: with a self-closing tag, or after a
    // tooltip with the end tag that matches the branch taken below. An open marker is filled
    // white, so lines under it do not show through.
    const auto paint = [&] {
        out += " fill=\"";
        out += style.filled ? style.colour : "#ffffff";
        out += "\" stroke=\"";
        out += style.colour;
        if (tooltip.empty()) {
            out += "\"/>";
            return;
        }
        out += "\"><title>";
        out += tooltip;
        out += style.marker == marker_shape::circle ? "</title></circle>" : "</title></path>";
    };
    const auto point = [&](char command, double px, double py) {
        out += command;
        append_coordinate(out, px);
        out += ' ';
        append_coordinate(out, py);
    };
    if (style.marker == marker_shape::circle) {
        out += "<circle class=\"";
        out += css_class;
        out += '"';
        append_attribute(out, "cx", x);
        append_attribute(out, "cy", y);
        append_attribute(out, "r", r);
        paint();
        return;
    }
    out += "<path class=\"";
    out += css_class;
    out += "\" d=\"";
    switch (style.marker) {
    case marker_shape::square: {
        // The same area as the circle: a square looks larger than a circle of the same width.
        const double h = r * 0.886;
        point('M', x - h, y - h);
        point('L', x + h, y - h);
        point('L', x + h, y + h);
        point('L', x - h, y + h);
        break;
    }
    // An equilateral triangle with base 2r and height 1.73r. Its corners lie 1.15r above and 0.58r
    // below y, two to one, which puts its centre of gravity on the data point.
    case marker_shape::triangle_up:
        point('M', x, y - r * 1.15);
        point('L', x + r, y + r * 0.58);
        point('L', x - r, y + r * 0.58);
        break;
    case marker_shape::triangle_down:
        point('M', x, y + r * 1.15);
        point('L', x + r, y - r * 0.58);
        point('L', x - r, y - r * 0.58);
        break;
    default: // diamond
        point('M', x, y - r * 1.2);
        point('L', x + r, y);
        point('L', x, y + r * 1.2);
        point('L', x - r, y);
        break;
    }
    out += "Z\"";
    paint();
}

std::string clipped_path(const std::vector<view_point> &points, const plot_frame &frame) {
    const double x_min = frame.left;
    const double x_max = frame.left + frame.width;
    const double y_min = frame.top;
    const double y_max = frame.top + frame.height;
    std::string d;
    bool pen_down = false; // the last point written is the end of the current subpath
    view_point last_written{0, 0};
    for (std::size_t i = 1; i < points.size(); ++i) {
        const view_point a = points[i - 1];
        const view_point b = points[i];
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) ||
            !std::isfinite(b.y)) {
            pen_down = false;
            continue;
        }
        // Liang & Barsky (1984) clipping of the segment a + t (b - a), t in [0, 1].
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        double t0 = 0;
        double t1 = 1;
        bool visible = true;
        // Each call cuts [t0, t1] by one edge: with p < 0 the segment runs inwards across it and
        // t0 may rise, with p > 0 it runs outwards and t1 may fall. p = 0 is parallel to the edge,
        // and q tells whether it is on the inner side. From x = -50 to 50 with the left edge at 0,
        // p = -100 and q = -50, so t0 becomes 0.5 and drawing starts at x = 0.
        const auto clip = [&](double p, double q) {
            if (p == 0) {
                visible = visible && q >= 0;
                return;
            }
            const double t = q / p;
            if (p < 0) {
                t0 = std::max(t0, t);
            } else {
                t1 = std::min(t1, t);
            }
        };
        clip(-dx, a.x - x_min);
        clip(dx, x_max - a.x);
        clip(-dy, a.y - y_min);
        clip(dy, y_max - a.y);
        if (!visible || t0 > t1) {
            pen_down = false;
            continue;
        }
        const view_point from{a.x + t0 * dx, a.y + t0 * dy};
        const view_point to{a.x + t1 * dx, a.y + t1 * dy};
        // A new M is needed after a gap, where this segment was cut at its start, and where it
        // does not start at the point written last.
        if (!pen_down || t0 > 0 || from.x != last_written.x || from.y != last_written.y) {
            d += 'M';
            append_coordinate(d, from.x);
            d += ' ';
            append_coordinate(d, from.y);
        }
        d += 'L';
        append_coordinate(d, to.x);
        d += ' ';
        append_coordinate(d, to.y);
        last_written = to;
        // The exact comparison works because t1 starts as 1 and changes only when an edge cuts the
        // segment. After a cut end the next segment cannot continue the subpath.
        pen_down = t1 == 1;
    }
    return d;
}

// The frame and the pixel ranges of both axes must describe the same rectangle: the axis lines
// come from the frame, the positions of the ticks from the axes.
void append_axes(std::string &out, const plot_frame &frame, const plot_axis &x,
                 const std::vector<tick_mark> &x_ticks, const plot_axis &y,
                 const std::vector<tick_mark> &y_ticks, std::string_view x_title,
                 std::string_view y_title) {
    const double bottom = frame.top + frame.height;
    const double right = frame.left + frame.width;
    out += "<g class=\"grid\">";
    for (const auto &t : x_ticks) {
        if (t.labelled) {
            out += "<line";
            append_attribute(out, "x1", position(x, t.value));
            append_attribute(out, "x2", position(x, t.value));
            append_attribute(out, "y1", frame.top);
            append_attribute(out, "y2", bottom);
            out += "/>";
        }
    }
    for (const auto &t : y_ticks) {
        if (t.labelled) {
            out += "<line";
            append_attribute(out, "x1", frame.left);
            append_attribute(out, "x2", right);
            append_attribute(out, "y1", position(y, t.value));
            append_attribute(out, "y2", position(y, t.value));
            out += "/>";
        }
    }
    out += "</g><g class=\"axis\"><path d=\"M";
    append_coordinate(out, frame.left);
    out += ' ';
    append_coordinate(out, frame.top);
    out += 'V';
    append_coordinate(out, bottom);
    out += 'H';
    append_coordinate(out, right);
    for (const auto &t : x_ticks) {
        out += 'M';
        append_coordinate(out, position(x, t.value));
        out += ' ';
        append_coordinate(out, bottom);
        out += 'v';
        append_coordinate(out, t.labelled ? TICK_LENGTH : TICK_LENGTH * 0.6);
    }
    for (const auto &t : y_ticks) {
        out += 'M';
        append_coordinate(out, frame.left);
        out += ' ';
        append_coordinate(out, position(y, t.value));
        out += 'h';
        append_coordinate(out, t.labelled ? -TICK_LENGTH : -TICK_LENGTH * 0.6);
    }
    out += "\"/>";
    for (const auto &t : x_ticks) {
        if (t.labelled) {
            out += "<text class=\"tick-x\"";
            append_attribute(out, "x", position(x, t.value));
            append_attribute(out, "y", bottom + TICK_LENGTH + LABEL_GAP);
            out += '>';
            out += format_tick(t.value);
            out += "</text>";
        }
    }
    // Moves left as labels get wider. Four characters need 5 + 4 + 28.8 + 7 = 44.8 units, so the
    // title stays at 46; five need 52 and push it out.
    double y_title_x = frame.left - Y_TITLE_OFFSET;
    for (const auto &t : y_ticks) {
        if (t.labelled) {
            const std::string label = format_tick(t.value);
            const double label_left = frame.left - TICK_LENGTH - LABEL_GAP -
                                      TICK_CHARACTER_WIDTH * static_cast<double>(label.size());
            y_title_x = std::min(y_title_x, label_left - TITLE_CLEARANCE);
            out += "<text class=\"tick-y\"";
            append_attribute(out, "x", frame.left - TICK_LENGTH - LABEL_GAP);
            append_attribute(out, "y", position(y, t.value));
            out += '>';
            out += label;
            out += "</text>";
        }
    }
    out += "<text class=\"title-x\"";
    append_attribute(out, "x", frame.left + frame.width / 2);
    append_attribute(out, "y", bottom + 36);
    out += '>';
    out += x_title;
    // Translate comes before rotate, so the text turns about its own anchor point and not about
    // the corner of the view box.
    out += "</text><text class=\"title-y\" transform=\"translate(";
    append_coordinate(out, y_title_x);
    out += ' ';
    append_coordinate(out, frame.top + frame.height / 2);
    out += ") rotate(-90)\">";
    out += y_title;
    out += "</text></g>";
}

// id must be unique in the page and free of spaces: the ids of title and description are built
// from it, and aria-labelledby is a list split at spaces. Without a width or height the figure
// scales with the space it is given.
void open_svg(std::string &out, double height, const std::string &id, const std::string &title,
              const std::string &desc) {
    out += "<svg class=\"plot\" viewBox=\"0 0 ";
    append_coordinate(out, VIEW_WIDTH);
    out += ' ';
    append_coordinate(out, height);
    out += "\" role=\"img\" aria-labelledby=\"" + id + "-title " + id + "-desc\"><title id=\"" +
           id + "-title\">" + title + "</title><desc id=\"" + id + "-desc\">" + desc + "</desc>";
}

} // namespace mutfreq
