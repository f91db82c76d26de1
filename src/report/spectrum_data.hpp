// The mutation spectrum as the HTML report shows it, as plain values (see report_data.hpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/interval.hpp"

namespace mutfreq {

struct report_spectrum_figure {
    std::optional<double> estimate;              // empty: not estimable
    std::optional<interval> likelihood_interval; // empty: the figure cannot vary
};

// A mutant seen, placed by its change in repeats from its progenitor.
struct report_spectrum_point {
    std::string size_text;
    int lineage; // index into lineages; -1 when equidistant
    double change_repeats;
    bool stutter; // in the stutter window: counted in no figure of the spectrum
    std::optional<double> rate;
    interval rate_interval;
};

struct report_lineage {
    std::string progenitor;
    report_spectrum_figure fraction;
    report_spectrum_figure expansion_fraction;
    report_spectrum_figure contraction_fraction;
    report_spectrum_figure expansion_share;
    report_spectrum_figure mean_change;
    report_spectrum_figure expansion_change;
    report_spectrum_figure contraction_change;
    std::string largest_expansion; // e.g. "+3 (size 104)" or "none seen"
    std::string largest_contraction;
};

struct report_spectrum {
    double repeat_unit = 1;
    bool has_stutter_window = false;
    double stutter_lowest = 0;
    double stutter_highest = 0;
    std::vector<report_lineage> lineages;
    std::vector<report_spectrum_point> points;
    report_spectrum_figure expansion_fraction; // of the subject
    report_spectrum_figure contraction_fraction;
    std::vector<std::string> notes;
};

} // namespace mutfreq
