// The pieces every plot of the report is drawn from: axes that map data to view-box units (linear
// or logarithmic), tick positions, the styles that tell alleles apart, markers, and the axis frame.
//
// Styles: the colours are Okabe & Ito's palette for colour-blind readers ("Color Universal Design",
// 2002/2008), and colour is never the only cue. Progenitors are drawn with filled markers and solid
// lines in the blue-green half of the palette, mutants with open markers and dashed lines in the
// red-orange half; each further allele of a kind changes marker shape and dash pattern as well, so
// the plots stay readable printed in grey.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mutfreq {

// A data range mapped onto a pixel range (view-box units); `log` maps log10 of the value.
struct plot_axis {
    double lo;
    double hi;
    double px_lo; // position of lo
    double px_hi; // position of hi
    bool log;
};

// Position of a finite value (positive on a log axis).
double position(const plot_axis &axis, double value);

struct tick_mark {
    double value;
    bool labelled;
};

// Ticks of a log axis on [lo, hi], 0 < lo < hi: 1, 2 and 5 times the powers of ten, all labelled,
// where the range spans at most three decades; beyond that the powers of ten labelled and 2 and 5
// unlabelled, and beyond six decades the powers of ten only.
std::vector<tick_mark> log_ticks(double lo, double hi);

// Ticks of a linear axis on [lo, hi] at a step of 1, 2 or 5 times a power of ten, at most
// `max_ticks` of them (at least 2), all labelled.
std::vector<tick_mark> linear_ticks(double lo, double hi, int max_ticks);

// The smallest 1, 2 or 5 times a power of ten >= value (> 0), and the largest <= value.
double nice_ceiling(double value);
double nice_floor(double value);

enum class marker_shape { circle, square, triangle_up, diamond, triangle_down };

struct allele_style {
    const char *colour;
    marker_shape marker;
    const char *dash; // stroke-dasharray; empty for a solid line
    bool filled;
};

// The style of the index-th progenitor or the index-th mutant of a subject.
allele_style style_of(bool progenitor, int index);

// Mutants have this many colours; from the next mutant on a colour comes again (with another marker
// or dash pattern), so a plot of more mutants names them beside their lines.
inline constexpr int MUTANT_COLOUR_COUNT = 4;

// A marker of `style` centred at (x, y), about `size` units across, with the given class and, where
// `tooltip` (already escaped) is not empty, a <title> child that a browser shows on hover.
void append_marker(std::string &out, const allele_style &style, double x, double y, double size,
                   std::string_view css_class, std::string_view tooltip = {});

// The rectangle of a plot's data area.
struct plot_frame {
    double left;
    double top;
    double width;
    double height;
};

// Grid lines at the labelled ticks, the left and bottom axis lines with outward ticks and their
// labels, and the axis titles (already escaped) centred below and rotated at the left, clear of the
// widest y tick label.
void append_axes(std::string &out, const plot_frame &frame, const plot_axis &x,
                 const std::vector<tick_mark> &x_ticks, const plot_axis &y,
                 const std::vector<tick_mark> &y_ticks, std::string_view x_title,
                 std::string_view y_title);

struct view_point {
    double x;
    double y;
};

// The path data ("M x y L x y ...") of the polyline through `points` (view-box units) clipped to
// the frame: a segment leaving the frame ends at its edge and the line takes up again where it
// comes back. Points with a non-finite coordinate break the line. Empty where nothing is inside.
std::string clipped_path(const std::vector<view_point> &points, const plot_frame &frame);

// Width of every figure's view box. Figures are shown at the width of the text column (about 180
// mm on A4, 680 CSS pixels on screen), so one unit is about one pixel and the 12-13 unit text of
// the figures reads at the size of the body text.
inline constexpr double VIEW_WIDTH = 720;

// Opens a figure's <svg> of VIEW_WIDTH by `height` units, labelled by its title and description
// (both already escaped) for screen readers.
void open_svg(std::string &out, double height, const std::string &id, const std::string &title,
              const std::string &desc);

// Appends ` attribute="value"` with a coordinate value.
void append_attribute(std::string &out, std::string_view name, double value);

} // namespace mutfreq
