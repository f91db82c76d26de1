// What the HTML report shows, as plain values: the front end that ran an analysis fills these from
// its results, and the report reads nothing else. Every number may be non-finite where the analysis
// had no estimate, and every interval end unknown; the report then says so in words and leaves it
// out of the plots. An interval's upper end the likelihood does not bound is unbounded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/spectrum_data.hpp"
#include "support/interval.hpp"

namespace mutfreq {

// The deviance of the single-hit model of one allele across runs against a model with one
// probability per run; `testable` is false where there is one run only (no degrees of freedom).
struct report_gof {
    double deviance;
    int df;
    double p;
    bool testable;
};

struct report_allele {
    std::string size_text; // the size as written in the input
    bool progenitor;
    std::vector<int> seen;      // wells in which it was seen, one count per run
    std::optional<double> rate; // empty: no finite estimate
    interval rate_interval;     // likelihood interval of the rate
    report_gof gof;
};

struct report_run {
    double ge; // genome equivalents per well as entered
    int wells;
    double estimated_ge; // ge times the estimated total rate
};

// A figure of the summary table: its label, estimate (NaN where there is none) and its likelihood
// and bootstrap intervals (unknown ends where it has none).
struct report_figure {
    std::string label;
    double estimate;
    interval likelihood;
    interval bootstrap;
};

struct report_subject {
    std::string name;
    std::vector<report_run> runs;
    std::vector<report_allele> alleles;
    // The rows of the summary table before the mutant fraction's: 1/d0 and d0, and any figure
    // the analysis declares beside them.
    std::vector<report_figure> figures;
    double mutant_fraction; // as a fraction of the total rate
    double mf_asin;         // asin(mutant_fraction), the scale of the bootstrap interval
    double mf_asin_se;      // bootstrap standard error on the arcsine scale
    interval mf_asin_bootstrap;
    interval mutant_fraction_likelihood; // as a fraction
    // The fraction is not estimable (a progenitor seen in every well beside mutants that were
    // seen): its likelihood interval [0, upper] is a one-sided bound, shown as such.
    bool mutant_fraction_bound_only = false;
    // Profile deviance of the mutant fraction: (fraction, deviance) points in increasing fraction;
    // may be empty.
    std::vector<std::pair<double, double>> profile_curve;
    // The deviance the ends of the likelihood interval solve for, drawn as the plot's threshold;
    // empty: the chi-square quantile with one degree of freedom at `level`. An estimate at 0 or 1
    // has its far end at the exact bound for a count of 0, -2 log((1 - level) / 2), instead.
    std::optional<double> profile_threshold;
    double level; // confidence level of every likelihood interval, e.g. 0.95
    // Confidence level of the bootstrap intervals (estimate +- z SE): the same --level, except in
    // the classic format's report, whose likelihood intervals are at the default level.
    double bootstrap_level = 0.95;
    // An allele whose goodness-of-fit p lies below this is marked as fitting poorly: the
    // threshold of the analysis's poor-fit warning, so that the mark and the warning agree.
    double poor_fit_p = 0;
    std::vector<std::string> warnings;
    std::optional<report_spectrum> spectrum; // where the analysis made one
};

struct report_comparison_row {
    std::string a;
    std::string b;
    double statistic;
    double p_two_sided;
    double p_one_sided;
    double p_holm;         // Holm's adjustment of the two-sided p-values over all pairs
    bool a_greater = true; // the direction of p_one_sided: A's fraction greater than B's, or less
    // p-values at the Monte Carlo floor 1 / (B + 1): upper bounds, shown as "≤ p".
    bool p_two_sided_bound = false;
    bool p_one_sided_bound = false;
    bool p_holm_bound = false;
    // A's fraction over B's and A's minus B's, with their likelihood intervals; an estimate may
    // not exist (a fraction of 0 below the ratio), an interval may be absent (not computed).
    std::optional<double> ratio{};
    std::optional<interval> ratio_interval{};
    std::optional<double> difference{};
    std::optional<interval> difference_interval{};
};

// One subject's fraction as the comparison uses it, with its likelihood interval.
struct report_compared_fraction {
    std::string subject;
    std::optional<double> estimate; // nothing where not estimable
    interval likelihood_interval;
    bool bound_only = false; // not estimable: the interval [0, upper] is a one-sided bound
};

// The likelihood-ratio test that all mutant fractions are equal, and the pairwise tests.
struct report_comparisons {
    double lr_statistic;
    int df;
    double p;
    std::vector<report_comparison_row> pairs;
    int simulations = 0; // calibration draws per test; 0: chi-square p-values
    double p_se = 0;     // Monte Carlo SE of p
    double p_chi_square = 1;
    bool p_bound = false;  // p at the Monte Carlo floor: an upper bound
    std::int64_t seed = 0; // of the calibration draws and the tie-breaking
    // Each subject's fraction compared (empty where not computed) and what the fraction is (e.g.
    // "mutant fraction", "expansion fraction").
    std::vector<report_compared_fraction> fractions{};
    std::string measure = "mutant fraction";
};

// The calling of alleles from peaks as it was applied (the options given or their defaults), for
// the methods paragraph: where the counts were called from peak tables or trace files.
struct report_calling {
    bool traces = false;    // trace files were read (and sized); else the sizing software's peaks
    std::string dye;        // as given; empty: the one dye of the tables, or the first channel
    double repeat_unit = 0; // bp; > 0: sizes binned at whole repeats from the progenitors
    double tolerance = 0;   // bp around each repeat, as applied
    double bin_width = 0;   // bp; > 0: sizes binned by clustering
    double min_height = 0;  // RFU
    double min_relative_height = 0; // share of the tallest peak of the well
    double max_stutter_ratio = 0;   // the most the estimated stutter range may reach (ladder only)
    bool keep_off_ladder = false;
    std::string size_standard; // trace files: a name or sizes; empty: each file's own
    bool cubic_sizing = false; // trace files: natural cubic spline, else the local Southern method
    double peak_threshold = 0; // trace files: RFU, the detection threshold in every channel
};

struct report_provenance {
    std::string version;
    std::int64_t seed;
    int replicates;
    double level;
    std::vector<std::pair<std::string, std::string>> files; // name, SHA-256 in hex
    std::string command_line;
    std::optional<report_calling> calling{}; // where the counts were called from peaks
};

} // namespace mutfreq
