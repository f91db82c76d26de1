// The report's section on traces, for counts called from the instrument's trace files: per run,
// every well's trace of the marker's dye over its subject's size range as small multiples in plate
// order, the peaks the calling kept marked by the allele called (progenitor or mutant) and the
// peaks it dropped marked by why (stutter, below the height threshold or the relative height, off
// the ladder); and for every sample whose size standard raised a QC flag, its standard's trace
// with the matched fragments and the fit: each fragment's size from the others against its own.
//
// A trace of thousands of scans is drawn as a polyline of at most two points per column of the
// drawing (decimate_min_max), the smallest and the largest value of the column in the order they
// occur, so that every peak keeps its apex and the file stays small.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/svg_plot.hpp"

namespace mutfreq {

enum class trace_mark_kind {
    progenitor,            // a peak called as a progenitor allele
    mutant,                // a peak called as a mutant allele (or an off-ladder peak kept as one)
    stutter,               // dropped: the stutter of a taller peak one or two repeats above it
    below_height,          // dropped: below the height threshold
    below_relative_height, // dropped: below the relative height of the well's tallest peak
    off_ladder,            // dropped: off every bin of the ladder
};

struct report_trace_mark {
    double size;   // bp
    double height; // RFU
    trace_mark_kind kind;
    std::int32_t allele; // the allele called; 0 for a dropped peak
};

// One point of a trace: x in bp (the marker's dye) or scans (the size standard), y in RFU.
struct trace_point {
    double x;
    double y;
};

struct report_trace_well {
    std::string well;   // "A1"; empty where the sheet and the file give no position
    std::string sample; // the sheet's sample
    std::string subject;
    double lo; // the subject's size range, bp
    double hi;
    std::vector<trace_point> points; // the sized scans in [lo, hi], increasing in size
    std::vector<report_trace_mark> marks;
    std::string failure; // why the sample failed and was left out of the counts, or empty
    bool flagged;        // its size standard has a QC panel below
};

struct report_trace_run {
    std::string run;
    std::vector<report_trace_well> wells; // in plate order
};

struct report_ladder_point {
    double scan;
    double size;     // the fragment's expected size, bp
    double residual; // leave-one-out size minus the expected size, bp
};

// The size standard of a sample with a QC flag.
struct report_standard_panel {
    std::string sample;
    std::string well;
    std::string standard;            // the standard's name
    std::string dye;                 // the standard's dye
    std::vector<std::string> flags;  // the reasons, worded
    std::vector<trace_point> points; // the standard's channel, x in scans
    std::vector<report_ladder_point> matched;
    std::size_t expected; // fragments of the standard
    double max_residual;
    double rms_residual;
};

struct report_traces {
    std::string dye;           // the marker's dye as the channels name it
    bool cubic_sizing = false; // sized by the cubic spline, not the local Southern method
    std::vector<report_trace_run> runs;
    std::vector<report_standard_panel> standards;
    std::vector<std::string> unshown_standards; // flagged samples beyond the panels drawn
};

// At most two points per column of width `column` (in the units of x, columns counted from
// `x0`): of each column's points the lowest and the highest, in the order they occur (one where
// they are the same point). The points' x must not decrease; the result is a subsequence of them.
std::vector<view_point> decimate_min_max(const std::vector<view_point> &points, double x0,
                                         double column);

// Appends the section (with id "traces"); nothing where `traces` has no run and no panel.
void append_trace_section(std::string &out, const report_traces &traces);

} // namespace mutfreq
