#include "report/well_section.hpp"

#include <algorithm>
#include <cmath>

#include "report/markup.hpp"

namespace mutfreq {
namespace {

// Geometry of a plate map, in SVG units: the pitch of the wells of a 96-well plate (a 384-well
// plate takes half of it, so both maps are as wide), the margins for the row and column labels and
// the legend below.
constexpr double PITCH_96 = 38;
constexpr double LEFT = 34;
constexpr double TOP = 48;
// The legend rows are centred 20 and 44 units below the wells; with circles of radius 7 the lower
// row ends at 51, inside this height.
constexpr double LEGEND_HEIGHT = 66;

// Plate maps drawn in one report. A map is read by eye, plate beside plate; past a hundred plates
// nobody compares them so, while each 384-well map adds about 130 kB (a tooltip per well), and
// thousands of runs would make a report of a hundred megabytes that a browser opens slowly if at
// all. The per-run tables above carry every run's checks; the maps of the first plates are drawn
// and a note says how many were left out.
constexpr std::size_t MAX_PLATE_MAPS = 100;

struct colour_style {
    const char *fill;
    const char *stroke;
    double stroke_width;
    const char *label;
};

// Colour-blind-safe fills (Okabe & Ito 2008): grey for nothing, blue for progenitors, vermilion
// for a mutant, reddish purple for too many alleles; a blank well is ringed in black.
colour_style style_of(well_colour colour) {
    switch (colour) {
    case well_colour::nothing:
        return {"#ececec", "#9a9a9a", 1, "no allele"};
    case well_colour::progenitors:
        return {"#0072B2", "#00486f", 1, "progenitors only"};
    case well_colour::mutant:
        return {"#D55E00", "#8a3d00", 1, "a mutant"};
    case well_colour::over_limit:
        return {"#CC79A7", "#7d3f62", 1, "over the allele limit"};
    case well_colour::blank_clean:
        return {"#ffffff", "#1a1a1a", 3, "blank, clean"};
    case well_colour::blank_product:
        return {"#E69F00", "#1a1a1a", 3, "blank with allele"};
    }
    // Reached only by a value that matches no case above; its legend text is empty.
    return {"#ffffff", "#000000", 1, ""};
}

void number(std::string &out, double value) {
    append_coordinate(out, value);
}

// Returns three cells with or without a test, because the table head reserves three columns per
// test and a shorter row would shift the cells after it. level_flag is appended unescaped after p,
// so it may hold markup.
std::string excess_cells(const std::optional<report_excess> &test, const std::string &level_flag) {
    if (!test) {
        return "<td>—</td><td>—</td><td>—</td>";
    }
    // A p that is not finite is shown but not highlighted, and neither is one of exactly 0.05.
    const bool flagged = std::isfinite(test->p) && test->p < 0.05;
    return "<td>" + std::to_string(test->observed) + " / " + std::to_string(test->wells) +
           "</td><td>" + format_number(test->expected, 3) + "</td><td" +
           (flagged ? " class=\"flag\"" : "") + ">" + escaped(format_p(test->p)) + level_flag +
           "</td>";
}

void append_checks(std::string &out, const report_subject_checks &s) {
    out += "<h3>" + escaped(s.subject) + "</h3>";
    if (!s.warnings.empty()) {
        out += "<div class=\"warnings\" role=\"note\"><p>Check before use</p><ul>";
        for (const std::string &warning : s.warnings) {
            out += "<li>" + escaped(warning) + "</li>";
        }
        out += "</ul></div>";
    }
    out += "<p>Blank wells: ";
    if (s.blank_wells == 0) {
        out += "none.</p>";
    } else {
        // The rate is dereferenced here, so it must hold a value whenever blank_wells is not 0.
        // The level is a fraction: 0.95 prints as 95%.
        out += std::to_string(s.blank_with_allele) + " of " + std::to_string(s.blank_wells) +
               " with an allele; contamination rate " + format_number(*s.rate, 3) +
               " per blank well (" + format_tick(100 * s.level) + "% Clopper-Pearson interval " +
               format_number(s.lower, 3) + " to " + format_number(s.upper, 3) + ").</p>";
    }
    // The run heading spans both header rows and each test spans three columns, so a body row must
    // have seven cells.
    out += "<table class=\"checks\"><thead><tr><th class=\"text\" rowspan=\"2\">run</th>"
           "<th colspan=\"3\">wells with both progenitors</th>"
           "<th colspan=\"3\">wells with a mutant and 2+ other alleles</th></tr>"
           "<tr><th>observed</th><th>expected</th><th>p</th><th>observed</th><th>expected</th>"
           "<th>p</th></tr></thead><tbody>";
    for (const report_check_run &run : s.runs) {
        out += "<tr><td class=\"text\">" + escaped(run.run) + "</td>" +
               excess_cells(run.both_progenitors, "") + excess_cells(run.crowded_mutants, "") +
               "</tr>";
    }
    out +=
        "</tbody></table><p>Wells with more than " + std::to_string(s.allele_limit) + " alleles: ";
    if (s.crowded_samples.empty()) {
        out += "none.</p>";
    } else {
        std::string names;
        for (const std::string &name : s.crowded_samples) {
            names += (names.empty() ? "" : ", ") + name;
        }
        // The names are joined raw and escaped once here; escaping them in the loop as well would
        // show entities in the text.
        out += std::to_string(s.crowded_samples.size()) + " (" + escaped(names) + ").</p>";
    }
}

// Where a plate's pieces go: the pitch of its wells, their radius, the view box, and the centre of
// the well in row r, column c (both from 0).
struct plate_geometry {
    double pitch;
    double radius;
    double width;
    double height;
    double legend_top;

    // The half step moves from the corner of a well's square to its centre: at pitch 38, column 0
    // lies at 34 + 19 = 53.
    double x(int column) const { return LEFT + pitch * (column + 0.5); }
    double y(int row) const { return TOP + pitch * (row + 0.5); }
};

// More than 12 columns selects the half pitch. Both formats then come out the same size: 34 + 38 *
// 12 + 12 and 34 + 19 * 24 + 12 are both 502 wide, and 8 rows at 38 or 16 rows at 19 both give a
// height of 418. The values are listed in the order of the struct's fields.
plate_geometry plate_geometry_of(const report_plate &plate) {
    const double pitch = plate.columns > 12 ? PITCH_96 / 2 : PITCH_96;
    // The radius leaves room for the heavy ring of blanks: at pitch 19 it is 7.22, plus half of
    // the 3-unit stroke 8.72, still within the half pitch of 9.5.
    return {pitch, pitch * 0.38, LEFT + pitch * plate.columns + 12,
            TOP + pitch * plate.rows + LEGEND_HEIGHT, TOP + pitch * plate.rows + 20};
}

// The column numbers above the plate and the row letters at its left.
void append_plate_labels(std::string &out, const report_plate &plate, const plate_geometry &at) {
    for (int c = 0; c < plate.columns; ++c) {
        out += "<text class=\"tick-x\" x=\"";
        number(out, at.x(c));
        out += "\" y=\"";
        number(out, TOP - 20);
        out += "\">" + std::to_string(c + 1) + "</text>";
    }
    for (int r = 0; r < plate.rows; ++r) {
        out += "<text class=\"tick-y\" x=\"";
        number(out, LEFT - 10);
        out += "\" y=\"";
        number(out, at.y(r));
        // One letter per row, which holds up to 26 rows; the 16 rows of a 384-well plate end at P.
        out += "\">" + std::string(1, static_cast<char>('A' + r)) + "</text>";
    }
}

// Every place of the plate as a faint outline; the wells of the sheet over it, coloured, each
// with its label as a tooltip.
void append_plate_wells(std::string &out, const report_plate &plate, const plate_geometry &at) {
    for (int r = 0; r < plate.rows; ++r) {
        for (int c = 0; c < plate.columns; ++c) {
            out += "<circle cx=\"";
            number(out, at.x(c));
            out += "\" cy=\"";
            number(out, at.y(r));
            out += "\" r=\"";
            number(out, at.radius);
            out += "\" fill=\"none\" stroke=\"#dddddd\" stroke-width=\"1\"/>";
        }
    }
    // Drawn after the outlines so that the coloured circles cover them. Rows and columns count
    // from 0, as in the loops above.
    for (const report_plate_well &well : plate.wells) {
        const colour_style style = style_of(well.colour);
        out += "<circle cx=\"";
        number(out, at.x(well.column));
        out += "\" cy=\"";
        number(out, at.y(well.row));
        out += "\" r=\"";
        number(out, at.radius);
        out += std::string("\" fill=\"") + style.fill + "\" stroke=\"" + style.stroke +
               "\" stroke-width=\"";
        number(out, style.stroke_width);
        out += "\"><title>" + escaped(well.label) + "</title></circle>";
    }
}

// The six colours in two rows of three beneath the plate.
void append_plate_legend(std::string &out, const plate_geometry &at) {
    // Listed row by row: the first three form the upper row. The loop's bound of 6 must match this
    // list.
    const well_colour legend[] = {well_colour::nothing,     well_colour::progenitors,
                                  well_colour::mutant,      well_colour::over_limit,
                                  well_colour::blank_clean, well_colour::blank_product};
    for (int i = 0; i < 6; ++i) {
        const colour_style style = style_of(legend[i]);
        // The remainder picks the column and the integer quotient the row. On a 502-wide map
        // columns are 156 apart, so entry 4 starts at x = 34 + 156 = 190, in the second row, 24
        // units below the first.
        const double x = LEFT + (i % 3) * (at.width - LEFT) / 3;
        const double y = at.legend_top + (i / 3) * 24;
        out += "<circle cx=\"";
        number(out, x + 8);
        out += "\" cy=\"";
        number(out, y);
        out += std::string("\" r=\"7\" fill=\"") + style.fill + "\" stroke=\"" + style.stroke +
               "\" stroke-width=\"";
        number(out, style.stroke_width);
        out += "\"/><text class=\"legend-label\" x=\"";
        number(out, x + 22);
        out += "\" y=\"";
        number(out, y);
        out += std::string("\">") + style.label + "</text>";
    }
}

} // namespace

// The id also prefixes that of the title element, which aria-labelledby points to, so two maps in
// one page need different ids.
std::string plate_map_svg(const report_plate &plate, const std::string &id) {
    const plate_geometry at = plate_geometry_of(plate);
    // As wide as a 96-well plate reads comfortably, not the page's whole width.
    std::string out = "<svg class=\"plot plate\" style=\"max-width: 140mm\" id=\"" + escaped(id) +
                      "\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
    number(out, at.width);
    out += " ";
    number(out, at.height);
    out += "\" role=\"img\" aria-labelledby=\"" + escaped(id) + "-title\"><title id=\"" +
           escaped(id) + "-title\">Plate map of run " + escaped(plate.run) + "</title>";
    out += "<text class=\"panel-title\" x=\"0\" y=\"16\">Run " + escaped(plate.run) + " (" +
           std::to_string(plate.rows * plate.columns) + "-well plate)</text>";
    append_plate_labels(out, plate, at);
    append_plate_wells(out, plate, at);
    append_plate_legend(out, at);
    out += "</svg>";
    return out;
}

void append_well_section(std::string &out, const report_wells &wells) {
    out += "<section class=\"wells\" id=\"wells\"><h2>Wells</h2><p class=\"note\">Counts called "
           "from peak tables. Expected counts are those of independent single hits: for both "
           "progenitors n·(n₁/n)·(n₂/n) per run, tested by Fisher's exact test (one-sided, "
           "toward excess; over all runs the stratified exact test); for a mutant among two or "
           "more other alleles, from each allele's share of the run's wells, by the binomial "
           "tail. Highlighted where p is below 0.05.</p>";
    for (const report_subject_checks &subject : wells.subjects) {
        append_checks(out, subject);
    }
    const std::size_t drawn = std::min(wells.plates.size(), MAX_PLATE_MAPS);
    for (std::size_t i = 0; i < drawn; ++i) {
        out += "<figure>" + plate_map_svg(wells.plates[i], "plate-" + std::to_string(i + 1)) +
               "<figcaption><b>Plate map of run " + escaped(wells.plates[i].run) +
               ".</b> One circle per well of the sample sheet, coloured by the alleles called in "
               "it; blank wells (ge 0) have a heavy black ring. Hover over a well for its sample "
               "and alleles.</figcaption></figure>";
    }
    if (drawn < wells.plates.size()) {
        out += "<p class=\"note\">Plate maps are drawn for the first " + std::to_string(drawn) +
               " of " + std::to_string(wells.plates.size()) + " runs; the other " +
               std::to_string(wells.plates.size() - drawn) +
               " runs are checked in the tables above, without a map.</p>";
    }
    out += "</section>";
}

} // namespace mutfreq
