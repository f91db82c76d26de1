/*
 * Builds the HTML report as one string: render_html_report writes the head and style sheet, then
 * hands the string to the append functions, which each add their markup at its end. Their call
 * order is therefore the page order, and a tag opened in one function is closed in that same
 * function, apart from the document's own outer tags. The overview tables link to the subject
 * sections through ids that both sides form from the subject's index. The cell and heading helpers
 * write their text verbatim, so names and p-values go through escaped first. Missing estimates,
 * open intervals and one-sided bounds have their own wording in the tables.
 */
#include "report/html_report.hpp"

#include <algorithm>
#include <cmath>

#include "report/markup.hpp"
#include "report/methods_section.hpp"
#include "report/plots.hpp"
#include "report/spectrum_plot.hpp"
#include "report/svg_plot.hpp"

namespace mutfreq {
namespace {

// Rows of one forest plot: about what an A4 page holds beside its heading.
constexpr std::size_t FOREST_ROWS = 36;

// Fills a cell whose figure is unknown or does not apply, so that the row keeps its number of
// columns.
constexpr std::string_view EM_DASH = "—";
// Upper end of an interval without bound; interval_text closes such an interval with a round
// bracket.
constexpr std::string_view INFINITY_SIGN = "∞";

// Subject names longer than this are shortened in the overview table (the whole name in a title).
constexpr std::size_t TABLE_NAME_CHARS = 24;

// The selectors rely on the class names written by the functions below, so a class renamed there
// loses its rules here. The body width is the A4 text width: 210 mm less two margins of 13 mm is
// 184 mm. In print, the rule that lets the overview and pairs tables break across pages wins over
// the general table rule because its selectors are more specific. Break rules are given under both
// their current and their older page-break names.
constexpr std::string_view STYLE = R"css(
@page { size: A4; margin: 14mm 13mm 16mm 13mm; }
:root { color-scheme: light; }
body { font-family: "Helvetica Neue", Helvetica, Arial, "Liberation Sans", "DejaVu Sans", sans-serif;
  font-size: 10.5pt; line-height: 1.4; color: #1a1a1a; background: #ffffff;
  max-width: 184mm; margin: 0 auto; padding: 6mm 4mm; }
h1 { font-size: 17pt; margin: 0 0 0.2em; font-weight: 600; }
h2 { font-size: 13.5pt; margin: 1.6em 0 0.4em; padding-bottom: 0.15em; border-bottom: 1.5px solid #1a1a1a;
  font-weight: 600; overflow-wrap: anywhere; }
h3 { font-size: 11pt; margin: 1.1em 0 0.3em; font-weight: 600; }
p { margin: 0.3em 0; }
h3, p, li, figcaption, footer td { overflow-wrap: anywhere; }
.lead { color: #444; }
table { border-collapse: collapse; margin: 0.3em 0 0.6em; font-variant-numeric: tabular-nums;
  break-inside: avoid; page-break-inside: avoid; }
th, td { padding: 2px 9px; text-align: right; vertical-align: top; }
th { font-weight: 600; border-bottom: 1px solid #1a1a1a; }
thead tr:first-child th { border-top: 1.5px solid #1a1a1a; }
tbody tr:last-child td { border-bottom: 1.5px solid #1a1a1a; }
th.text, td.text { text-align: left; }
th { hyphens: none; overflow-wrap: normal; word-break: keep-all; }
td { overflow-wrap: normal; word-break: normal; }
td:not(.text) { white-space: nowrap; }
svg .bound-marker { fill: #ffffff; stroke: #1a1a1a; stroke-width: 1.4; }
td.flag { background: #fbe3d3; font-weight: 600; }
.note { color: #444; font-size: 9pt; }
.warnings { border-left: 4px solid #D55E00; background: #fdf1e8; padding: 0.35em 0.8em; margin: 0.6em 0;
  break-inside: avoid; page-break-inside: avoid; }
.warnings p { font-weight: 600; margin: 0; }
.warnings ul { margin: 0.2em 0 0; padding-left: 1.2em; }
figure { margin: 0.8em 0 1em; break-inside: avoid; page-break-inside: avoid; }
figcaption { font-size: 9pt; color: #333; margin-top: 0.2em; }
figcaption b { color: #1a1a1a; }
svg.plot { display: block; width: 100%; height: auto; }
svg text { font-family: inherit; font-size: 12.5px; fill: #1a1a1a; }
svg .grid line { stroke: #e4e4e4; stroke-width: 1; }
svg .axis path { fill: none; stroke: #1a1a1a; stroke-width: 1; }
svg .tick-x { text-anchor: middle; dominant-baseline: hanging; }
svg .tick-y { text-anchor: end; dominant-baseline: central; }
svg .title-x, svg .title-y { text-anchor: middle; font-size: 13px; }
svg .panel-title { font-weight: 600; font-size: 13px; }
svg .fit { fill: none; stroke-width: 1.8; }
svg .errorbar { fill: none; stroke-width: 1.2; }
svg .point, svg .legend-marker { stroke-width: 1.4; }
svg .legend-label { dominant-baseline: central; }
svg .curve-label { dominant-baseline: central; font-size: 12px; fill: currentColor; }
svg .profile { fill: none; stroke: #1a1a1a; stroke-width: 1.8; }
svg .threshold { stroke: #555555; stroke-width: 1.2; stroke-dasharray: 6 4; }
svg .threshold-label { text-anchor: end; font-size: 12px; fill: #333333; }
svg .dropline { stroke: #0072B2; stroke-width: 1.2; stroke-dasharray: 2 3; }
svg .bar-label, svg .row-label { text-anchor: end; dominant-baseline: central; }
svg .row-numbers, svg .note { dominant-baseline: central; font-size: 12px; }
svg .column-head { font-size: 11.5px; fill: #444444; }
svg .bar-likelihood { fill: none; stroke: #0072B2; stroke-width: 3; }
svg .bar-bootstrap { fill: none; stroke: #D55E00; stroke-width: 3; stroke-dasharray: 7 3; }
svg .forest-likelihood { stroke: #0072B2; stroke-width: 3.2; }
svg .forest-bootstrap { stroke: #D55E00; stroke-width: 1.6; stroke-dasharray: 5 2.5; }
svg .arrow { fill: #1a1a1a; }
svg .estimate { fill: #1a1a1a; stroke: #ffffff; stroke-width: 1; }
ul.notes { font-size: 9pt; color: #333; padding-left: 1.2em; }
.to-report { border-left: 4px solid #0072B2; background: #eef5fa; padding: 0.35em 0.8em; margin: 0.6em 0;
  break-inside: avoid; page-break-inside: avoid; }
p.methods { text-align: justify; hyphens: auto; }
ul.references { font-size: 9pt; padding-left: 1.2em; text-indent: -1.2em; list-style: none; }
table.spectrum td.text { white-space: nowrap; }
footer { margin-top: 2.2em; padding-top: 0.5em; border-top: 1.5px solid #1a1a1a; font-size: 9pt; color: #333;
  break-inside: avoid; page-break-inside: avoid; }
footer table { font-size: 8.5pt; }
code { font-family: "DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace; font-size: 8.5pt;
  overflow-wrap: anywhere; }
@media print {
  body { max-width: none; padding: 0; font-size: 9.5pt; }
  section.subject { break-before: page; page-break-before: always; }
  figure, table { break-inside: avoid; page-break-inside: avoid; }
  /* The long tables may run over pages (their header repeated) rather than leave one nearly empty. */
  table.overview, table.pairs { break-inside: auto; page-break-inside: auto; }
  tr { break-inside: avoid; page-break-inside: avoid; }
  /* A subject's tables and its two plots on one A4 page (267 mm of text height): the plots drawn
     at most 54 mm high, their captions in small type. */
  section.subject svg.plot { max-height: 54mm; width: auto; max-width: 100%; margin: 0 auto; }
  section.subject figure { margin: 0.3em 0 0.4em; }
  section.subject figcaption { font-size: 8pt; line-height: 1.25; }
  section.subject h2 { margin-top: 0; }
  section.subject h3 { margin: 0.6em 0 0.2em; }
  section.subject table { line-height: 1.2; margin: 0.2em 0 0.3em; }
  section.subject th, section.subject td { padding: 0.5px 7px; }
  section.subject .note, section.subject .warnings { font-size: 8pt; line-height: 1.25; }
  /* The spectrum's table, plot and notes on the next page. */
  section.subject div.spectrum-section { break-before: page; page-break-before: always; }
  section.subject ul.notes { font-size: 8pt; line-height: 1.25; }
  /* The methods paragraph and its references on a page of their own, to copy from as a whole. */
  section.methods { break-before: page; page-break-before: always; }
  section.methods h2 { margin-top: 0; }
  h2, h3 { break-after: avoid; page-break-after: avoid; }
  a { color: inherit; text-decoration: none; }
}
)css";

std::string percent(double level) {
    return format_tick(std::round(usable_level(level) * 1000) / 10) + "%";
}

// [lower, upper], or [lower, ∞) where the upper end is unbounded; a dash where an end is unknown.
std::string interval_text(const interval &i) {
    // A lower end that is not a number also gives the dash; only the upper end may be open in the
    // text below.
    if (!i.known() || !i.lower.is_number()) {
        return std::string(EM_DASH);
    }
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on "[" + std::string.
    std::string text(1, '[');
    text += format_number(i.lower.extended());
    text += ", ";
    // The interval is known at this point, so an upper end that is not a number is written as
    // unbounded, with a round bracket because infinity is not part of the interval.
    if (i.upper.is_number()) {
        text += format_number(i.upper.extended());
        text += ']';
    } else {
        text += INFINITY_SIGN;
        text += ')';
    }
    return text;
}

// Appends one table cell. The content goes in as it stands, so callers escape whatever may hold
// markup characters. The text option aligns left and flag highlights; with both the class reads
// "text flag", with neither the attribute is left out.
void cell(std::string &out, const std::string &content, bool text = false, bool flag = false) {
    out += "<td";
    if (text || flag) {
        out += " class=\"";
        out += text ? "text" : "";
        out += text && flag ? " " : "";
        out += flag ? "flag" : "";
        out += '"';
    }
    out += '>' + content + "</td>";
}

// Appends the heading row, the first text_columns headings left-aligned to match cells written
// with the text option. Headings are written verbatim. The views may point into temporary strings
// built in the call's argument list; these live until the call returns, so the views must not be
// kept beyond it.
void head_row(std::string &out, std::initializer_list<std::string_view> headers,
              std::size_t text_columns = 1) {
    out += "<thead><tr>";
    std::size_t i = 0;
    for (const auto h : headers) {
        // The index advances with each heading: with text_columns = 2, headings 0 and 1 are
        // left-aligned and heading 2 onwards are right-aligned.
        out += i++ < text_columns ? "<th class=\"text\">" : "<th>";
        out += h;
        out += "</th>";
    }
    out += "</tr></thead>";
}

// One row per run, numbered from 1, setting the ge entered beside the ge estimated for the same
// run.
void append_runs_table(std::string &out, const report_subject &s) {
    out += "<table class=\"runs\">";
    head_row(out, {"run", "ge entered", "wells", "ge estimated"});
    out += "<tbody>";
    for (std::size_t r = 0; r < s.runs.size(); ++r) {
        const auto &run = s.runs[r];
        out += "<tr>";
        cell(out, std::to_string(r + 1), true);
        cell(out, format_tick(run.ge));
        cell(out, std::to_string(run.wells));
        cell(out, format_number(run.estimated_ge));
        out += "</tr>";
    }
    out += "</tbody></table>";
}

// True when the allele was seen in all wells of at least one run: with counts 3 and 8 in two runs
// of 8 wells the second run decides. The loop stops at the shorter of the two lists, so neither is
// read past its end.
bool saturated_somewhere(const report_allele &allele, const report_subject &s) {
    for (std::size_t r = 0; r < allele.seen.size() && r < s.runs.size(); ++r) {
        // Without the test for wells above 0, a run with no wells would count as saturated, since
        // 0 of 0 are equal.
        if (s.runs[r].wells > 0 && allele.seen[r] == s.runs[r].wells) {
            return true;
        }
    }
    return false;
}

// Writes one row per allele and notes on the way whether a dagger or an asterisk was used, so that
// the footnotes after the table explain only marks that occur in it.
void append_alleles_table(std::string &out, const report_subject &s) {
    const std::string level = percent(s.level);
    out += "<table class=\"alleles\"><thead><tr><th class=\"text\">allele</th>"
           "<th class=\"text\">kind</th><th class=\"text\">seen per run</th><th>rate</th><th>" +
           level +
           " likelihood interval</th><th>deviance</th><th>df</th><th>p</th></tr></thead><tbody>";
    bool any_rejected = false;
    bool any_saturated = false;
    for (const auto &a : s.alleles) {
        std::string seen;
        for (std::size_t r = 0; r < a.seen.size(); ++r) {
            // The same condition as in saturated_somewhere, applied run by run, so the cell is
            // highlighted exactly when one of its counts carries a dagger. Counts 3 and 8 in runs
            // of 8 wells read "3 / 8†". A count without a matching run is still printed, but gets
            // no dagger.
            const bool full =
                r < s.runs.size() && s.runs[r].wells > 0 && a.seen[r] == s.runs[r].wells;
            seen += (r ? " / " : "") + std::to_string(a.seen[r]) + (full ? "†" : "");
        }
        const bool saturated = saturated_somewhere(a, s);
        any_saturated = any_saturated || saturated;
        // A p-value that is not finite never counts as a poor fit, and one equal to the threshold
        // does not either. The result both highlights the three test cells and adds the asterisk.
        const bool rejected = a.gof.testable && std::isfinite(a.gof.p) && a.gof.p < s.poor_fit_p;
        any_rejected = any_rejected || rejected;
        out += "<tr>";
        cell(out, escaped(a.size_text), true);
        cell(out, a.progenitor ? "progenitor" : "mutant", true);
        cell(out, seen, true, saturated);
        // An absent and an infinite rate read the same here. The interval in the next cell is
        // written regardless, as it can still bound the rate from below.
        cell(out, a.rate && std::isfinite(*a.rate) ? format_number(*a.rate)
                                                   : std::string("no finite estimate"));
        cell(out, interval_text(a.rate_interval));
        if (a.gof.testable) {
            cell(out, format_number(a.gof.deviance, 3), false, rejected);
            cell(out, std::to_string(a.gof.df), false, rejected);
            // The p-value text can begin with a less-than sign, which would open a tag if it were
            // not escaped; the asterisk is added afterwards.
            cell(out, escaped(format_p(a.gof.p)) + (rejected ? " *" : ""), false, rejected);
        } else {
            // One cell spans the deviance, df and p columns, which keeps the row at the eight
            // columns of the heading.
            out += "<td class=\"text\" colspan=\"3\">not testable (one run)</td>";
        }
        out += "</tr>";
    }
    out += "</tbody></table>";
    // The paragraph is opened only when there is a mark to explain, so no empty note follows the
    // table.
    if (any_saturated || any_rejected) {
        out += "<p class=\"note\">";
        if (any_saturated) {
            out += "† seen in every well of the run: that run bounds the rate from "
                   "below only. ";
        }
        if (any_rejected) {
            out += "* the single-hit model does not fit this allele across runs (deviance test, p "
                   "below " +
                   format_number(s.poor_fit_p, 2) + ").";
        }
        out += "</p>";
    }
}

// Puts the estimate, the likelihood interval and the bootstrap interval of each quantity side by
// side. The rows from s.figures come first, then the mutant fraction, and last its arcsine, the
// scale on which the bootstrap interval is formed; the note below the table relies on that being
// the last row.
void append_summary_table(std::string &out, const report_subject &s) {
    // The bootstrap interval is the classic one, estimate +- z SE (z = 1.959964 at 95%), at the
    // bootstrap's own level.
    out += "<table class=\"summary\"><thead><tr><th class=\"text\">quantity</th><th>estimate</th>"
           "<th>" +
           percent(s.level) + " likelihood interval</th><th>" + percent(s.bootstrap_level) +
           " bootstrap interval</th></tr>"
           "</thead><tbody>";
    // Keeps the rows to the four columns of the heading; the values arrive already formatted as
    // text.
    const auto row = [&](std::string_view name, const std::string &estimate,
                         const std::string &likelihood, const std::string &bootstrap) {
        out += "<tr><td class=\"text\">";
        out += name;
        out += "</td>";
        cell(out, estimate);
        cell(out, likelihood);
        cell(out, bootstrap);
        out += "</tr>";
    };
    for (const report_figure &f : s.figures) {
        row(f.label, format_number(f.estimate), interval_text(f.likelihood),
            interval_text(f.bootstrap));
    }
    // In this case the fraction has no estimate to show, only an upper bound: the estimate cell
    // says so and the likelihood cell gives "≤" with the upper end instead of an interval. The
    // bootstrap cell is filled in the same way in both cases.
    const bool bound_only = fraction_bound_only(s);
    row("mutant fraction",
        bound_only ? std::string("not estimable") : format_number(s.mutant_fraction),
        bound_only ? "≤ " + format_number(s.mutant_fraction_likelihood.upper.extended())
                   : interval_text(s.mutant_fraction_likelihood),
        interval_text(bootstrap_fraction_interval(s)) + " ‡");
    // The arcsine row carries the bootstrap's standard error beside the estimate and has a dash
    // for the likelihood interval, which is given for the fraction itself in the row above.
    row("asin(mutant fraction)",
        format_number(s.mf_asin) + " (SE " + format_number(s.mf_asin_se) + ")",
        std::string(EM_DASH), interval_text(s.mf_asin_bootstrap));
    out += "</tbody></table><p class=\"note\">‡ The bootstrap interval of the mutant "
           "fraction is formed on the arcsine scale (last row) and shown as a fraction by taking "
           "sin() of its ends; an end below 0 is shown as 0. The mutant fraction to report is "
           "the estimate with its likelihood interval (see “What to report” under All "
           "subjects).</p>";
}

// Adds the box of warnings at the head of a subject's section, or nothing at all when there are
// none, so that an empty box never suggests a problem.
void append_warnings(std::string &out, const report_subject &s) {
    if (s.warnings.empty()) {
        return;
    }
    out += "<div class=\"warnings\" role=\"note\"><p>Check before use</p><ul>";
    for (const auto &w : s.warnings) {
        out += "<li>" + escaped(w) + "</li>";
    }
    out += "</ul></div>";
}

// Writes one subject's section: warnings first, then the design, allele and summary tables, the
// two figures and the spectrum. The print style starts each such section on a new page and limits
// the height of its plots.
void append_subject(std::string &out, const report_subject &s, std::size_t index) {
    // The index counts from 0 and the id from 1, so the first subject is "subject-1". The overview
    // tables build their links by the same rule, so the two must change together. The suffixes for
    // the plots and the spectrum keep their ids distinct between subjects.
    const std::string id = "subject-" + std::to_string(index + 1);
    const std::string level = percent(s.level);
    out += "<section class=\"subject\" id=\"" + id + "\"><h2>" + escaped(subject_label(s, index)) +
           "</h2>";
    append_warnings(out, s);
    out += "<h3>Design and estimated ge</h3>";
    append_runs_table(out, s);
    out += "<h3>Alleles</h3>";
    append_alleles_table(out, s);
    out += "<h3>Total rate and mutant fraction</h3>";
    append_summary_table(out, s);

    out += "<figure>";
    append_dose_response_plot(out, s, id + "-dose");
    out += "<figcaption><b>Dose-response.</b> Fraction of wells in which each allele was seen, per "
           "run, against ge (log scale), with " +
           level +
           " Wilson score intervals; lines are the fitted single-hit curves 1 − exp(−2·rate·ge). "
           "Points of runs with the same ge are "
           "set side by side. Filled markers and solid lines: progenitors; open markers and "
           "dashed lines: mutants.";
    // Counts the mutants only, since the colour limit in the next test concerns them and not the
    // progenitors.
    const auto mutants = std::count_if(s.alleles.begin(), s.alleles.end(),
                                       [](const report_allele &a) { return !a.progenitor; });
    // With exactly as many mutants as colours each can still have its own, so the sentence is
    // added only from one more on.
    if (mutants > MUTANT_COLOUR_COUNT) {
        out += " With more than " + std::to_string(MUTANT_COLOUR_COUNT) +
               " mutants a colour serves more than one, so each mutant's curve is named by its "
               "size at its right end.";
    }
    out += "</figcaption></figure>";
    out += "<figure>";
    append_profile_plot(out, s, id + "-profile");
    out += "<figcaption><b>Profile likelihood of the mutant fraction.</b> The likelihood interval "
           "holds the fractions whose profile deviance lies below the dashed line; beneath, the " +
           level + " likelihood interval (solid) and the " + percent(s.bootstrap_level) +
           " bootstrap interval (dashed; sin() of the arcsine-scale interval) with the estimate "
           "(dot).</figcaption></figure>";
    // The id passed here has to match the "#subject-N-spectrum" links of append_spectrum_overview.
    append_spectrum_section(out, s, index, id + "-spectrum");
    out += "</section>";
}

// The expansion and contraction fractions of every subject, in a table of their own beside the
// mutant fractions' (the two would not fit the page's width in one).
void append_spectrum_overview(std::string &out, const std::vector<report_subject> &subjects) {
    // The table is left out when no subject has a spectrum. As soon as one has, all subjects get a
    // row, those without a spectrum showing dashes.
    if (std::none_of(subjects.begin(), subjects.end(),
                     [](const report_subject &s) { return s.spectrum.has_value(); })) {
        return;
    }
    out += "<h3>Mutation spectrum</h3><table class=\"overview spectrum-overview\">";
    head_row(out, {"subject", "expansion fraction", "likelihood interval", "contraction fraction",
                   "likelihood interval"});
    out += "<tbody>";
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        const auto &s = subjects[i];
        const std::string label = subject_label(s, i);
        out += "<tr><td class=\"text\" title=\"" + escaped(label) + "\"><a href=\"#subject-" +
               std::to_string(i + 1) + "-spectrum\">" +
               escaped(shortened(label, TABLE_NAME_CHARS)) + "</a></td>";
        // Two pointers, to the expansion and then the contraction figure, or two null pointers
        // where the subject has no spectrum. Each fills an estimate cell and an interval cell,
        // which makes four cells after the name in either case.
        for (const report_spectrum_figure *f :
             {s.spectrum ? &s.spectrum->expansion_fraction : nullptr,
              s.spectrum ? &s.spectrum->contraction_fraction : nullptr}) {
            cell(out, f ? spectrum_estimate_cell(*f) : std::string(EM_DASH));
            cell(out, f ? spectrum_interval_cell(*f) : std::string(EM_DASH));
        }
        out += "</tr>";
    }
    out += "</tbody></table>";
}

// Writes the table of mutant fractions with links to the subjects' sections, the note on what to
// report, the forest plots, and the spectrum table where there is one.
void append_overview(std::string &out, const std::vector<report_subject> &subjects) {
    out += "<section class=\"overview\" id=\"overview\"><h2>All subjects</h2>";
    out += "<table class=\"overview\">";
    // The subjects of one report share their levels.
    const double level = subjects.empty() ? 0.95 : subjects.front().level;
    // The fallback of 0.95 only keeps front() from being called on an empty list;
    // render_html_report does not call this function without subjects.
    const double bootstrap_level = subjects.empty() ? 0.95 : subjects.front().bootstrap_level;
    head_row(out, {"subject", "mutant fraction", percent(level) + " likelihood interval",
                   percent(bootstrap_level) + " bootstrap interval", "warnings"});
    out += "<tbody>";
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        const auto &s = subjects[i];
        // A long name is shortened in the table, the whole of it kept in the title.
        const std::string label = subject_label(s, i);
        // The name is shortened before it is escaped. The other way round, the cut could fall
        // inside an entity such as "&amp;" and leave broken markup, and the entity's characters
        // would count towards the length.
        out += "<tr><td class=\"text\" title=\"" + escaped(label) + "\"><a href=\"#subject-" +
               std::to_string(i + 1) + "\">" + escaped(shortened(label, TABLE_NAME_CHARS)) +
               "</a></td>";
        // The same choice as in the subject's own summary table, so the two places agree on when a
        // fraction is shown as a bound only.
        if (fraction_bound_only(s)) {
            cell(out, "not estimable");
            cell(out, "≤ " + format_number(s.mutant_fraction_likelihood.upper.extended()));
        } else {
            cell(out, format_number(s.mutant_fraction));
            cell(out, interval_text(s.mutant_fraction_likelihood));
        }
        cell(out, interval_text(bootstrap_fraction_interval(s)));
        // The number of warnings is highlighted unless it is 0; their text stands in the subject's
        // section.
        cell(out, std::to_string(s.warnings.size()), false, !s.warnings.empty());
        out += "</tr>";
    }
    out += "</tbody></table>";
    append_reporting_note(out, level);
    // Splits the subjects into plots of at most FOREST_ROWS rows. With 80 subjects, first takes
    // the values 0, 36 and 72, which gives the ids forest-1 to forest-3 and captions for 1 to 36,
    // 37 to 72 and 73 to 80.
    for (std::size_t first = 0; first < subjects.size(); first += FOREST_ROWS) {
        out += "<figure>";
        // The end passed on is not cut to the number of subjects: for the last of 80 it is 108.
        // Only the caption below applies the minimum.
        append_forest_plot(out, subjects, first, first + FOREST_ROWS,
                           "forest-" + std::to_string(first / FOREST_ROWS + 1));
        out += "<figcaption><b>Mutant fraction by subject";
        // The range is named only when the subjects take more than one plot.
        if (subjects.size() > FOREST_ROWS) {
            out += " (" + std::to_string(first + 1) + " to " +
                   std::to_string(std::min(first + FOREST_ROWS, subjects.size())) + ")";
        }
        out += ".</b> Square: estimate; thick line: " + percent(level) +
               " likelihood interval; thin dashed line: " + percent(bootstrap_level) +
               " bootstrap interval (sin() of the arcsine-scale interval). An arrow marks an "
               "interval without upper bound.</figcaption></figure>";
    }
    append_spectrum_overview(out, subjects);
    out += "</section>";
}

// A p-value of the comparison: "≤ p" where it is an upper bound (the Monte Carlo floor), else as
// format_p writes it.
std::string p_cell(double p, bool bound) {
    // The floor 1 / (B + 1) as it is (0.001 for 999 draws), not rounded to two digits.
    return bound ? "≤ " + format_tick(p) : format_p(p);
}

// "p = 0.62", "p < 0.0001", "p ≤ 0.001".
std::string p_sentence(double p, bool bound) {
    // A text that starts with a less-than sign already carries its relation, so no equals sign is
    // put before it. The bound is tested separately because "≤" takes several bytes in UTF-8 and
    // the first one alone would not identify it. The text must not be empty, as front() reads its
    // first character.
    const std::string text = p_cell(p, bound);
    return "p " + (text.front() == '<' || bound ? text : "= " + text);
}

// Writes the compared fractions, the test that all are equal, the pairwise tests, and the ratios
// and differences of the pairs. The tables are left out when they have no content; the sentence on
// the overall test is always written. Plurals are formed by adding an s to c.measure, so it has to
// be a phrase for which that works.
void append_comparisons(std::string &out, const report_comparisons &c, double level) {
    // The complement of the interval level serves as the significance threshold of the pairs: a
    // level of 0.95 highlights adjusted p-values below 0.05.
    const double alpha = 1 - usable_level(level);
    out += "<section class=\"comparisons\" id=\"comparisons\"><h2>Comparison of " +
           escaped(c.measure) + "s</h2>";
    if (!c.fractions.empty()) {
        out += "<table class=\"fractions\">";
        head_row(out, {"subject", escaped(c.measure), percent(level) + " likelihood interval"}, 1);
        out += "<tbody>";
        for (const report_compared_fraction &f : c.fractions) {
            out += "<tr>";
            cell(out, escaped(f.subject), true);
            // As in the overview, an upper bound replaces the interval here; otherwise a missing
            // estimate gives a dash while the interval is still written.
            if (f.bound_only) {
                cell(out, "not estimable");
                cell(out, "≤ " + format_number(f.likelihood_interval.upper.extended()));
            } else {
                cell(out, f.estimate ? format_number(*f.estimate) : std::string(EM_DASH));
                cell(out, interval_text(f.likelihood_interval));
            }
            out += "</tr>";
        }
        out += "</tbody></table><p class=\"note\">Each subject's " + escaped(c.measure) +
               " with its profile-likelihood interval (Venzon &amp; Moolgavkar 1988), as in its "
               "own section below.</p>";
    }
    // The clause in brackets appears only when the p-value was calibrated by simulation. It then
    // names the number of draws and either says that none was as extreme as the data, where p is a
    // bound, or gives the Monte Carlo error. The χ² p-value is added for comparison and is never
    // written as a bound.
    out +=
        "<p>Likelihood-ratio test that all " + escaped(c.measure) + "s are equal: statistic " +
        format_number(c.lr_statistic) + " on " + std::to_string(c.df) + " degrees of freedom, " +
        escaped(p_sentence(c.p, c.p_bound)) +
        (c.simulations > 0 ? " (calibrated by " + std::to_string(c.simulations) +
                                 " parametric-bootstrap draws under equal fractions" +
                                 (c.p_bound ? std::string(", none as extreme as the data")
                                            : ", Monte Carlo SE " + format_number(c.p_se, 2)) +
                                 "; against χ², " + escaped(p_sentence(c.p_chi_square, false)) + ")"
                           : std::string()) +
        ".</p>";
    if (!c.pairs.empty()) {
        out += "<table class=\"pairs\">";
        head_row(out,
                 {"subject A", "subject B", "statistic", "p two-sided", "p one-sided (alternative)",
                  "p Holm-adjusted"},
                 2);
        out += "<tbody>";
        for (const auto &row : c.pairs) {
            // Uses the adjusted p-value and not the two raw ones, so the highlighting takes
            // account of the number of pairs. A value that is not finite, or equal to alpha, is
            // not highlighted.
            const bool significant = std::isfinite(row.p_holm) && row.p_holm < alpha;
            out += "<tr>";
            cell(out, escaped(row.a), true);
            cell(out, escaped(row.b), true);
            cell(out, format_number(row.statistic));
            cell(out, escaped(p_cell(row.p_two_sided, row.p_two_sided_bound)));
            // The direction is added before escaping because "(A < B)" itself holds a less-than
            // sign.
            cell(out, escaped(p_cell(row.p_one_sided, row.p_one_sided_bound) +
                              (row.a_greater ? " (A > B)" : " (A < B)")));
            cell(out, escaped(p_cell(row.p_holm, row.p_holm_bound)), false, significant);
            out += "</tr>";
        }
        // The smallest p-value the note names is 1 / (1 + draws), the data being counted along
        // with the draws: 1999 draws give 1 / 2000 = 0.0005. The sentence is left out when there
        // was no calibration.
        out += "</tbody></table><p class=\"note\">Holm's step-down adjustment (Holm 1979) of the "
               "two-sided p-values over all pairs; highlighted where below " +
               format_number(alpha, 2) +
               ". The one-sided p-value tests the alternative in brackets." +
               (c.simulations > 0 ? " “≤ " + format_tick(1.0 / (1.0 + c.simulations)) +
                                        "”: no calibration draw was as extreme as the data, the "
                                        "smallest p-value " +
                                        std::to_string(c.simulations) + " draws can give."
                                  : std::string()) +
               "</p>";
        // One pair with a ratio interval is enough for the second table, which then lists all
        // pairs.
        const bool contrasts = std::any_of(c.pairs.begin(), c.pairs.end(),
                                           [](const auto &row) { return row.ratio_interval; });
        if (contrasts) {
            // A table of its own: beside the tests' six columns it would not fit the page.
            out += "<table class=\"contrasts\">";
            head_row(out,
                     {"subject A", "subject B", "ratio A / B",
                      percent(level) + " likelihood interval", "difference A − B",
                      percent(level) + " likelihood interval"},
                     2);
            out += "<tbody>";
            for (const auto &row : c.pairs) {
                out += "<tr>";
                cell(out, escaped(row.a), true);
                cell(out, escaped(row.b), true);
                // Ratio, difference and their intervals are tested one by one, since an interval
                // can exist without an estimate: with no mutant seen in B the ratio has none, but
                // its interval still has a lower end.
                cell(out, row.ratio ? format_number(*row.ratio) : std::string("no estimate"));
                cell(out, row.ratio_interval ? interval_text(*row.ratio_interval)
                                             : std::string(EM_DASH));
                cell(out,
                     row.difference ? format_number(*row.difference) : std::string("no estimate"));
                cell(out, row.difference_interval ? interval_text(*row.difference_interval)
                                                  : std::string(EM_DASH));
                out += "</tr>";
            }
            out += "</tbody></table><p class=\"note\">The ratio and the difference of the two "
                   "subjects' " +
                   escaped(c.measure) +
                   "s with profile-likelihood intervals over their joint likelihood (Venzon "
                   "&amp; Moolgavkar 1988). With no mutant seen in B the ratio has no estimate "
                   "and no upper bound (∞); with none in A its lower end is 0.</p>";
        }
    }
    out += "</section>";
}

} // namespace

// Gives access to the same style sheet that render_html_report embeds. The view refers to a
// constant that lasts for the whole program, so the caller need not copy or release it.
std::string_view report_style() {
    return STYLE;
}

// Records what is needed to repeat the analysis: version, seed, level, input files with their
// SHA-256 digests, and the command line. The part on replicates is left out when their number is
// 0, and the table of files when the list is empty. Names and the command line can hold markup
// characters and are escaped.
void append_report_footer(std::string &out, const report_provenance &p) {
    out += "<footer><p><b>Provenance.</b> mutfreq " + escaped(p.version) + "; seed " +
           std::to_string(p.seed) + "; " +
           (p.replicates > 0 ? std::to_string(p.replicates) + " bootstrap replicates; " : "") +
           "level " + percent(p.level) + ".</p>";
    if (!p.files.empty()) {
        out += "<table class=\"files\">";
        head_row(out, {"input file", "SHA-256"}, 2);
        out += "<tbody>";
        for (const auto &[name, sha256] : p.files) {
            out += "<tr><td class=\"text\">" + escaped(name) + "</td><td class=\"text\"><code>" +
                   escaped(sha256) + "</code></td></tr>";
        }
        out += "</tbody></table>";
    }
    out += "<p>Command line: <code>" + escaped(p.command_line) +
           "</code></p><p class=\"note\">This file is self-contained: it runs no script and "
           "loads nothing from elsewhere.</p></footer>";
}

// Puts the document together. The comparison appears only if it was made, and the well and trace
// sections only if wells is not null; the pointer is just read during the call and stays the
// caller's. With no subjects the overview and subject sections fall away, while the heading,
// methods and footer remain.
std::string render_html_report(const std::vector<report_subject> &subjects,
                               const std::optional<report_comparisons> &comparisons,
                               const report_provenance &provenance, const report_wells *wells) {
    // The reservation below only saves repeated copying as the string grows: 3 subjects reserve
    // 16384 + 3 x 40960 = 139264 bytes, and a longer report still grows past that.
    std::string out;
    // About 40 kB per subject with its two figures.
    out.reserve(16384 + 40960 * subjects.size());
    // The character set has to be declared because signs such as "≤" and "†" are written directly
    // as UTF-8. The policy forbids scripts and loading of resources; its exception for inline
    // styles is needed, or the browser would ignore the style element that follows.
    out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"/>"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'\"/>"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>"
           "<title>mutfreq report</title><style>";
    out += STYLE;
    out += "</style></head><body><header><h1>Mutant fraction report</h1><p class=\"lead\">" +
           std::to_string(subjects.size()) + (subjects.size() == 1 ? " subject" : " subjects") +
           "; intervals at " + percent(provenance.level) + "; " +
           std::to_string(provenance.replicates) + " bootstrap replicates, seed " +
           std::to_string(provenance.seed) + ".</p></header>";
    if (!subjects.empty()) {
        append_overview(out, subjects);
    }
    if (comparisons) {
        append_comparisons(out, *comparisons, provenance.level);
    }
    // The trace section takes its data from the same object, so it must stay inside this null
    // check.
    if (wells != nullptr) {
        append_well_section(out, *wells);
        append_trace_section(out, wells->traces);
    }
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        append_subject(out, subjects[i], i);
    }
    // The methods text is told which optional parts the report has through comparisons and the
    // last argument, which must follow the same condition as the well section above.
    append_methods_section(out, subjects, comparisons, provenance, wells != nullptr);
    append_report_footer(out, provenance);
    out += "</body></html>\n";
    return out;
}

} // namespace mutfreq
