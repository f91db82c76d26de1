// The text format: one block per subject for a reader, with the design, a table of runs and one of
// alleles, then 1/d0, d0 and the mutant fraction with their bootstrap SE and intervals, and the
// warnings. Run numbers count from 1. The likelihood analysis, where present, adds its level, an
// interval column to each table (and the fit of each allele), a "likelihood" line under 1/d0, d0
// and the mutant fraction, the pool of mutant sizes never seen, and two lines that define the
// mutant fraction and name the figures to report (its profile-likelihood estimate and interval).
// The tables of runs and alleles and the lines of 1/d0 and d0 are rendered from their declarations
// (analysis/subject_figures.hpp); the mutant fraction's lines are declared below.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <utility>

#include "analysis/subject_figures.hpp"
#include "output/field_views.hpp"
#include "output/spectrum_writers.hpp"
#include "output/well_check_format.hpp"
#include "output/writers.hpp"

namespace mutfreq {
namespace {

// Width of the label column of a block.
constexpr int LABEL_WIDTH = 17;

// What the mutant fraction is, and which of its intervals a paper should give. The likelihood
// interval keeps its level where the bootstrap's does not: with few mutant wells the bootstrap
// interval covers the true fraction far less often than it says, and with no mutant seen it
// collapses to [0, 0], while the likelihood interval is then [0, upper], the fraction the wells
// rule out (coverage measured in README, "Coverage study").
constexpr const char *MUTANT_FRACTION_DEFINITION =
    "sum of the mutant alleles' rates / total rate 1/d0";
constexpr const char *MUTANT_FRACTION_TO_REPORT =
    "the likelihood line (it keeps its level with few or no mutant wells; the bootstrap does not)";

// A missing figure, or an interval end that could not be computed (NaN), is NA.
std::string number(const std::optional<double> &value) {
    // NaN is tested next to absence because snprintf would otherwise print it as nan. An infinite
    // value is not caught here; likelihood_range handles an infinite upper end before calling
    // this.
    if (!value || std::isnan(*value)) {
        return "NA";
    }
    // Six significant digits are for reading, not for computing on: 1234567 prints as 1.23457e+06.
    // The delimited formats keep full precision through shortest_decimal.
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", *value);
    return text;
}

std::string counted(std::size_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Values start in the same column as long as the label is shorter than LABEL_WIDTH: "mutant
// fraction" has 15 characters and gets 2 spaces. A label of 17 or more gets one space, which also
// keeps the unsigned subtraction from wrapping round.
void line(std::string &out, const std::string &label, const std::string &value) {
    out += label;
    out.append(label.size() < LABEL_WIDTH ? LABEL_WIDTH - label.size() : 1, ' ');
    out += value;
    out += '\n';
}

// Declared ahead because with_spread calls it before its definition.
std::string level_text(double level);

// An end nothing bounds is written "unbounded"; one that is not known NA.
std::string end_text(const interval_end &end) {
    return end.is_unbounded() ? std::string("unbounded") : number(end.number());
}

std::string interval_text(const interval &range) {
    return end_text(range.lower) + " to " + end_text(range.upper);
}

std::string with_spread(const std::optional<double> &estimate, const std::optional<double> &se,
                        const std::optional<interval> &range, double level) {
    std::string text = number(estimate) + "  (bootstrap SE " + number(se) + "; " +
                       level_text(level) + " interval ";
    text += range ? interval_text(*range) : std::string("NA");
    return text + ")";
}

// Takes the level as a fraction: 0.95 gives "95%" and 0.999 gives "99.9%".
std::string level_text(double level) {
    char text[32];
    std::snprintf(text, sizeof text, "%g%%", 100 * level);
    return text;
}

// The mutant fraction's lines, each with its label and whether it belongs to the likelihood
// analysis: the fraction with its bootstrap interval (formed on the arcsine scale), the arcsine
// with its bootstrap SE and interval, the likelihood estimate and interval (or the one-sided bound
// where the fraction is not estimable), its definition and which interval to report.
struct fraction_line {
    const char *label;
    bool likelihood;
    std::string (*text)(const subject_result &);
};

const fraction_line FRACTION_LINES[] = {
    {"mutant fraction", false,
     [](const subject_result &r) {
         const mutant_fraction_result &mf = r.mutant_fraction;
         std::string text = number(mf.estimate);
         if (mf.bootstrap_interval) {
             text += "  (bootstrap " + level_text(r.bootstrap_level) + " interval " +
                     interval_text(*mf.bootstrap_interval) + ")";
         }
         return text;
     }},
    {"  arcsine scale", false,
     [](const subject_result &r) {
         const mutant_fraction_result &mf = r.mutant_fraction;
         return with_spread(mf.asin, mf.asin_bootstrap_se, mf.asin_bootstrap_interval,
                            r.bootstrap_level);
     }},
    {"  likelihood", true,
     [](const subject_result &r) {
         const inference::likelihood_results &l = *r.likelihood;
         if (l.mutant_fraction_bound_only) {
             return "not estimable  (" + level_text(l.level) + " one-sided bound: at most " +
                    end_text(l.mutant_fraction.likelihood_interval.upper) + ")";
         }
         return number(l.mutant_fraction.estimate) + "  (" + level_text(l.level) + " interval " +
                interval_text(l.mutant_fraction.likelihood_interval) + ")";
     }},
    {"  defined as", true,
     [](const subject_result &) { return std::string(MUTANT_FRACTION_DEFINITION); }},
    {"  to report", true,
     [](const subject_result &) { return std::string(MUTANT_FRACTION_TO_REPORT); }},
};

void block(std::string &out, const subject_result &result) {
    const inference::likelihood_results *likelihood =
        result.likelihood ? &*result.likelihood : nullptr;
    line(out, "subject", escape_tsv(result.subject));
    line(out, "seed", std::to_string(result.seed));
    line(out, "replicates", std::to_string(result.replicates));
    const std::int64_t wells =
        std::accumulate(result.runs.begin(), result.runs.end(), std::int64_t{0},
                        [](std::int64_t sum, const run_result &run) { return sum + run.wells; });
    std::string design = counted(result.runs.size(), "run", "runs") + ", " +
                         counted(static_cast<std::size_t>(wells), "well", "wells") + ", " +
                         counted(result.alleles.size(), "allele", "alleles") + " kept";
    if (!result.dropped_alleles.empty()) {
        design += ", dropped as never seen:";
        for (const std::int32_t size : result.dropped_alleles) {
            design += ' ';
            design += std::to_string(size);
        }
    }
    line(out, "design", design);
    std::string screened = "ge " + number(result.ge_screened) + ", " +
                           counted(static_cast<std::size_t>(result.mutant_observations),
                                   "mutant observation", "mutant observations") +
                           ", progenitor";
    screened += result.progenitors.size() > 1 ? "s" : "";
    for (const std::int32_t size : result.progenitors) {
        screened += ' ' + std::to_string(size);
    }
    line(out, "screened", screened);

    if (likelihood) {
        line(out, "level", level_text(likelihood->level) + " (of every interval)");
    }
    aligned_table(out, field_table(run_fields(), result, result.runs, likelihood != nullptr));
    aligned_table(out, field_table(allele_fields(), result, result.alleles, likelihood != nullptr));

    for (const subject_field &field : subject_fields()) {
        const figure f = read(field, result);
        const figure_interval *bootstrap = f.by(interval_method::bootstrap);
        line(out, field.text_label,
             with_spread(f.estimate, f.bootstrap_se,
                         bootstrap ? std::optional<interval>(bootstrap->range) : std::nullopt,
                         result.bootstrap_level));
        if (const figure_interval *l = f.by(interval_method::likelihood)) {
            line(out, "  likelihood", interval_text(l->range));
        }
    }
    for (const fraction_line &entry : FRACTION_LINES) {
        if (!entry.likelihood || likelihood) {
            line(out, entry.label, entry.text(result));
        }
    }
    if (likelihood) {
        std::string unseen =
            "pooled rate " + interval_text(likelihood->unseen.rate_likelihood_interval);
        if (!likelihood->unseen.sizes.empty()) {
            unseen += "; listed sizes:";
            for (const std::int32_t size : likelihood->unseen.sizes) {
                unseen += ' ' + std::to_string(size);
            }
        }
        line(out, "unseen mutants", unseen);
    }
    if (result.spectrum) {
        spectrum_text(out, *result.spectrum);
    }
    // The per-well checks' figures come before the warnings, so that "warnings none" speaks for
    // the analysis and the checks alike; the checks' warnings follow the analysis' own.
    std::vector<std::string> warnings = finding_texts(result.findings);
    if (result.well_checks) {
        for (const std::string &text : well_check_lines(*result.well_checks)) {
            line(out, "well checks", text);
        }
        for (std::string &warning : well_check_warnings(*result.well_checks)) {
            warnings.push_back(std::move(warning));
        }
    }
    if (warnings.empty()) {
        line(out, "warnings", "none");
    }
    for (const std::string &warning : warnings) {
        line(out, "warning", warning);
    }
}

} // namespace

// Works in two passes, since a column's width is known only after all rows are seen. Rows may
// differ in length: widths grows to the longest, with new columns starting at 0. In a column
// holding "run" and "10" the width is 3, so "10" is followed by 3 spaces and "run" by 2. Widths
// count bytes, not displayed characters.
void aligned_table(std::string &out, const std::vector<std::vector<std::string>> &rows) {
    std::vector<std::size_t> widths;
    for (const auto &row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    for (const auto &row : rows) {
        std::string text = "  ";
        for (std::size_t c = 0; c < row.size(); ++c) {
            text += row[c];
            // The last cell of a row is not padded, which avoids trailing spaces.
            if (c + 1 < row.size()) {
                text.append(widths[c] - row[c].size() + 2, ' ');
            }
        }
        out += text + '\n';
    }
}

// The blank line goes before a block rather than after it, so the output does not end with one. A
// caller writing subject by subject passes true for the first subject only.
std::string format_text_part(const subject_result &result, bool first) {
    std::string out;
    if (!first) {
        out += '\n';
    }
    block(out, result);
    return out;
}

std::string format_text(const std::vector<subject_result> &results) {
    std::string out;
    for (std::size_t i = 0; i < results.size(); ++i) {
        out += format_text_part(results[i], i == 0);
    }
    return out;
}

std::string format_classic_part(const subject_result &result, bool named) {
    // The classic report never names its subject; among several, a line before each block does,
    // so that one subject alone reads as the classic program's report byte for byte.
    std::string out = named ? "subject " + result.subject + "\n" : std::string();
    out += result.classic_report;
    // The classic report has no place for the per-well checks: they follow it.
    if (result.well_checks) {
        for (const std::string &text : well_check_lines(*result.well_checks)) {
            line(out, "well checks", text);
        }
        for (const std::string &warning : well_check_warnings(*result.well_checks)) {
            line(out, "well checks", "warning: " + warning);
        }
    }
    return out;
}

std::string format_classic(const std::vector<subject_result> &results) {
    std::string out;
    for (const subject_result &result : results) {
        out += format_classic_part(result, results.size() > 1);
    }
    return out;
}

} // namespace mutfreq
