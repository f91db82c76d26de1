// The report's traces of a plate counted from the instrument's trace files (report/trace_section):
// the counted plate says which sheet row, subject and run each sample is and what the calling made
// of every peak; the trace files, read again one at a time (so that a plate of 384 traces never
// lies in memory at once) and checked to be the bytes that were counted (SHA-256), give the
// signal.
//
// A sheet row's trace is the trace file named by its sample (the file's name without its folder,
// with or without its extension), else the one whose stored sample name (SpNm) it is; its well is
// the sheet's position, else the file's TUBE. A subject's size range runs from its shortest to its
// longest called allele peak over all its wells, widened by RANGE_MARGIN_REPEATS repeats (at least
// MIN_RANGE_MARGIN_BP) on either side; a subject without a called peak takes the range of all its
// peaks, and one without any the whole sized range of each trace.
//
// A sample's size standard is flagged (and drawn with its fit) where the sample failed, where a
// fragment of the standard was not matched, where a matched fragment lies more than
// MAX_RESIDUAL_BP off the curve through the others, or where a peak of the marker's dye is off
// scale.
#pragma once

#include <string>
#include <vector>

#include "commands/count_command.hpp"
#include "report/trace_section.hpp"

namespace mutfreq {

// Repeats shown beyond a subject's called alleles: the stutter one repeat below the shortest and
// a mutant one repeat beyond either end stay in view.
inline constexpr double RANGE_MARGIN_REPEATS = 2;
// The least margin (bp), for clustering without a repeat unit: two repeats of a tetranucleotide.
inline constexpr double MIN_RANGE_MARGIN_BP = 8;
// A leave-one-out residual above half a base pair means a fragment matched to the wrong peak or
// running anomalously: the sizes near it are off by as much, a sixth of a tetranucleotide repeat.
inline constexpr double MAX_RESIDUAL_BP = 0.5;
// The most size-standard panels drawn (the other flagged samples are named in a line): a whole
// plate of flagged standards is one problem, and 24 panels show it.
inline constexpr std::size_t MAX_STANDARD_PANELS = 24;

// The traces of every trace file among `files` (as given to count_plate, which `plate` came from);
// empty where none is a trace. Throws a failure (bad_input) where a trace file cannot be read
// again as it was counted.
report_traces make_report_traces(const counted_plate &plate, const std::vector<std::string> &files,
                                 const peak_options &options);

} // namespace mutfreq
