// From the peaks of each well to the alleles called in it, and from the wells to the count table
// of each subject: the calling step between the sizing software's export and the analysis.
//
// 1. Thresholds. In each well, a peak lower than `min_height` RFU is noise and dropped. With
//    ladder binning, stutter is then judged by its position (calling/stutter.hpp): a peak one or
//    two repeats below a taller peak of its well, at a height ratio to it inside the stutter range
//    estimated per subject and run from the wells holding one allele (never above
//    `max_stutter_ratio`), is stutter and dropped. Last, a peak lower than `min_relative_height`
//    times the tallest peak left in the well is dropped: with the stutter gone, this only removes
//    what is too small beside the well's alleles to be one (default DEFAULT_MIN_RELATIVE_HEIGHT).
//    With clustering there is no repeat unit to place stutter by, and the relative rule alone
//    removes it (default DEFAULT_MIN_RELATIVE_HEIGHT_BY_WIDTH). A peak of a plain table without
//    heights passes every threshold.
// 2. Binning, per subject, into whole-number allele sizes from 1 to MAX_ALLELE_SIZE bp, in one of
//    two ways:
//    - ladder (`repeat_unit` N): in each run, the kept peaks of the subject's wells are grouped
//      into clusters (peaks closer than the tolerance join one). The progenitors sit a whole
//      number k of repeats apart: k = (p2 - p1) / N from the sheet (a sheet whose progenitors are
//      no whole number of repeats apart is refused), else the whole number next to the measured
//      spacing (m2 - m1) / N whose ladder holds more of the run's other clusters. The run's
//      measured progenitors m1 < m2 are the pair of its clusters chosen by the rule below among
//      those whose step s = (m2 - m1) / k is within 0.8 to 1.2 repeat units and each seen in at
//      least SECOND_PROGENITOR_SHARE of the other's wells. Every bin of the run lies on the one
//      ladder m1 + j s (s = N for a single progenitor size), named p1 + j N, so both progenitors
//      are rungs of it and long fragments that run short are followed (binning on a ladder of
//      repeats fitted to the measured sizes, as in Idury and Cardon, Genome Research 7:1104,
//      1997). A peak within the tolerance (default N / 4, less than N / 2) of a rung is that
//      allele; otherwise, or where the name falls outside 1 to MAX_ALLELE_SIZE (a peak of 4e9 bp),
//      it is off-ladder: reported and left out, or with `keep_off_ladder` kept as the allele of
//      its size on the nominal scale, rounded. A run without a fit pair is binned on the mean of
//      the others' progenitors; where no run shows both of the sheet's progenitors and each shows
//      one cluster well seen, that cluster is taken for the nearer progenitor with s = N (and a
//      warning follows); two well-seen clusters that fit no pair are a refusal naming the subject
//      and its clusters, as is a subject none of whose peaks is on its ladder.
//    - clustering (`bin_width` W): kept peaks, in increasing size, are cut into bins no wider than
//      W, each opened by the smallest peak not yet binned. With the sheet's progenitors this is
//      done per run: the bins holding them are chosen by the rule below among the pairs whose
//      measured spacing is 0.8 to 1.2 times the nominal p2 - p1 (each seen in a quarter of the
//      other's wells), and every bin of the run is named on the nominal scale through them,
//      p1 + (m - m1) (p2 - p1) / (m2 - m1), rounded; where no run has such bins the subject is
//      refused with its progenitors and bins named. Without them the bins are cut over all runs
//      and named by their median, rounded. Bins of one name are one allele; a name outside 1 to
//      MAX_ALLELE_SIZE is off-ladder.
// 3. Progenitors: those of the sample sheet; else the rule: the most-seen cluster (bin) is one, and
//    the most-seen fit pair gives the second if, summed over the runs, its less-seen member is
//    seen in at least SECOND_PROGENITOR_SHARE of the wells of the most-seen cluster. With ladder
//    binning the first is named by its measured size, rounded, in the run where the choice is
//    seen in the most wells (the reference run), the second p1 + k N. A note names them.
//    The choice among candidates: the option (a cluster, or a fit pair) seen in the most wells
//    wins; options seen in at least NEAR_TIE_SHARE of its wells are close calls, decided by
//    their wells once those lying more than DRIFT_ALLOWANCE bp further than the closest from the
//    expected sizes (the sheet's, or the reference run's measured ones) are set aside, then by
//    nearness to them, then by the smaller size, and a warning names the close call. A sheet
//    progenitor called in no well, or in under SECOND_PROGENITOR_SHARE of the other's wells, is
//    a warning.
// The wells of a subject are grouped into the count table's runs by their run and their ge;
// blank wells (ge 0) are called like the others but counted in no run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calling/stutter.hpp"
#include "state/data_set.hpp"
#include "tables/peak_input.hpp"

namespace mutfreq {

// RFU below which a peak is taken for baseline noise: well under a single molecule's product in a
// limiting-dilution PCR (thousands of RFU), above the noise of a clean baseline (tens).
inline constexpr double DEFAULT_MIN_HEIGHT = 50.0;

// Share of the tallest peak of its well below which a peak is dropped, with ladder binning (stutter
// is judged by position first). The product of one molecule varies between wells, and the longer
// of two alleles amplifies the weaker, so a true allele of a well can be a quarter of its tallest
// peak or less; a tenth keeps it and still drops baseline bumps and pull-up beside a tall peak.
inline constexpr double DEFAULT_MIN_RELATIVE_HEIGHT = 0.1;

// The same share with clustering, where the relative rule alone removes stutter: trinucleotide and
// tetranucleotide stutter stays under 15 % of its allele, and the alleles of one well stay within
// a factor of about three of each other, so 25 % drops the one and keeps the other. (Dinucleotide
// stutter, up to 35 %, needs ladder binning.)
inline constexpr double DEFAULT_MIN_RELATIVE_HEIGHT_BY_WIDTH = 0.25;

// Share of a repeat (ladder binning) within which a peak belongs to a bin: bins sit 3 to 4 bp
// apart for a tetranucleotide repeat and one allele's peaks spread a few tenths of a bp, so a
// quarter repeat keeps every peak of an allele and leaves out a peak half-way between two.
inline constexpr double DEFAULT_TOLERANCE_REPEATS = 0.25;

// Second-most-seen bin counted as a progenitor when it is seen in at least this share of the
// wells of the most-seen one: a progenitor of a heterozygous subject is seen about as often as the
// other, a mutant in a few per cent of the wells at most.
inline constexpr double SECOND_PROGENITOR_SHARE = 0.25;

// Largest allele size, in bp, of a count table and of the sheet's progenitors: capillary
// electrophoresis sizes fragments up to about 1,200 bp, so a hundred thousand leaves room for any
// marker and keeps every sum and difference of sizes far inside 32-bit integers. A peak whose
// size on the nominal scale falls outside 1 to MAX_ALLELE_SIZE is no allele of the marker.
inline constexpr std::int32_t MAX_ALLELE_SIZE = 100000;

struct calling_options {
    double min_height = DEFAULT_MIN_HEIGHT;
    std::optional<double> min_relative_height; // none: the default of the binning
    double max_stutter_ratio = DEFAULT_MAX_STUTTER_RATIO;
    double repeat_unit = 0; // > 0: ladder binning
    double bin_width = 0;   // > 0: clustering
    double tolerance = 0;   // bp; 0: DEFAULT_TOLERANCE_REPEATS of the repeat unit
    bool keep_off_ladder = false;
};

// The share of the tallest peak below which a peak is dropped, as given or the binning's default.
double min_relative_height_of(const calling_options &options);

enum class peak_fate { called, below_height, stutter, below_relative_height, off_ladder };

struct called_peak {
    std::size_t peak; // index into peak_input::peaks
    peak_fate fate;
    std::int32_t allele; // the allele called (also for a kept off-ladder peak); 0 otherwise
};

struct well_call {
    std::size_t sheet_row; // index into peak_input::sheet
    std::size_t subject;   // index into well_calls::subjects
    std::size_t group;     // index into the subject's groups; SIZE_MAX for a blank well
    bool blank;
    std::vector<called_peak> peaks;    // every peak of the well, in the order read
    std::vector<std::int32_t> alleles; // the distinct alleles called, increasing
};

// The wells of one subject in one run with one ge: a run of the count table.
struct well_group {
    std::string run;
    double ge;
    std::int32_t wells;
};

// The stutter range applied to the wells of a subject in one run.
struct run_stutter {
    std::string run;
    stutter_range range;
};

struct subject_calls {
    std::string name;
    std::array<std::int32_t, 2> progenitors;
    bool progenitors_chosen; // chosen by the rule, not given in the sheet
    std::vector<well_group> groups;
    // The count table's alleles: seen in a well that is not blank, or a progenitor; increasing.
    std::vector<std::int32_t> alleles;
    std::vector<std::vector<std::int32_t>> seen; // [allele][group]
    std::vector<std::size_t> wells;              // indices into well_calls::wells, sheet order
    std::vector<run_stutter> stutter;            // ladder binning: per run, in order of appearance
};

struct well_calls {
    std::vector<well_call> wells;        // one per sheet row, in sheet order
    std::vector<subject_calls> subjects; // in order of first appearance in the sheet
    std::vector<std::string> notes;      // what a person should know: progenitors chosen, peaks
                                         // left out
    // What may make a count wrong: a close call of progenitors, a sheet's progenitor seen in
    // no well or in far fewer wells than the other.
    std::vector<std::string> warnings;
    std::vector<input_problem> problems; // the sheet's progenitors disagree, too many runs, ...
};

// Calls every well of `input` (read without problems). `options` holds exactly one binning.
well_calls call_wells(const peak_input &input, const calling_options &options);

// The data set of a subject: alleles and runs as in `subject`.
data_set subject_data_set(const subject_calls &subject);

} // namespace mutfreq
