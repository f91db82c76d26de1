// Stutter judged by its position: a peak one or two repeats below a taller peak of the same well,
// at a height ratio to it no larger than the stutter of that marker reaches, is stutter and not an
// allele.
//
// Slipped-strand mispairing of the polymerase on a repeat leaves, beside each allele, products one
// repeat shorter (and fewer two repeats shorter) whose share of the allele's height is a property
// of the marker, the polymerase and the run: about 5-15 % for trinucleotide and tetranucleotide
// repeats, 15-35 % for dinucleotide ones (Walsh, Fildes & Reynolds 1996, Nucleic Acids Res.
// 24:2807-2812; Hauge & Litt 1993, Hum. Mol. Genet. 2:411-415). A relative-height rule cannot
// separate that from a weak true allele elsewhere, and a rule judged by position needs the range
// of the ratios, which is estimated from the data:
//
// 1. Ratios. In a well holding one allele (its tallest peak T, no other peak on T's ladder except
//    one and two repeats below it; peaks off T's ladder, such as the artefact one base below an
//    allele, are ignored), the tallest peak one repeat below T gives the ratio h(n-1)/h(T), and
//    the tallest two repeats below gives h(n-2)/h(T). Ratios above the bound `max_ratio` are
//    taken for a second allele, not stutter, and left out.
// 2. Range, from at least MIN_STUTTER_RATIOS ratios: with the 0.5 and 0.95 quantiles q50 and q95
//    of the ratios (Hyndman & Fan 1996, Am. Stat. 50:361-365, their type 7), the range ends at
//    q95 * (q95 / q50), the 0.95 quantile plus its own distance from the median on the log scale:
//    for log-normal ratios the median plus 3.3 standard deviations, so that about one stutter
//    peak in 2000 lies above it, while the estimate rests on quantiles that a few second alleles
//    among the ratios barely move. The range is never above `max_ratio`. The two-repeat range is
//    estimated alike from the n-2 ratios, never above the one-repeat range.
// 3. Pooling: a range per subject and run; where the run has too few ratios, the subject's runs
//    together; then every well of the plate; and where even that is too little, the bound itself.
//    The two-repeat range is pooled alike on its own n-2 ratios, and is the one-repeat range only
//    where even the plate has too few of them.
// 4. Stutter: in decreasing height, a peak one (two) repeats below a taller peak of its well that
//    is not stutter itself, within `tolerance` bp of that position, at a ratio to it inside the
//    one- (two-) repeat range, is stutter. The range includes its end.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace mutfreq {

// Bound of the stutter range: dinucleotide stutter reaches 35 % of its allele, and half of the
// allele leaves a margin above that; a second allele one repeat below an allele is rarely under
// half its height, as the shorter of two fragments amplifies the better.
inline constexpr double DEFAULT_MAX_STUTTER_RATIO = 0.5;

// Ratios below which a range is not estimated but pooled from more wells: ten give the 0.95
// quantile within about the spread of the largest few ratios, which the margin above it covers.
inline constexpr std::size_t MIN_STUTTER_RATIOS = 10;

struct sized_peak {
    double size;   // bp
    double height; // RFU
};

// The stutter ratios of a set of wells.
struct stutter_ratios {
    std::vector<double> one; // h(n-1) / h(n)
    std::vector<double> two; // h(n-2) / h(n)
};

enum class stutter_source {
    run,     // the ratios of the subject's wells in the run
    subject, // of the subject's wells in all runs
    plate,   // of every well of the plate
    bound,   // too few ratios: the bound
};

struct stutter_range {
    double one = DEFAULT_MAX_STUTTER_RATIO; // largest stutter ratio one repeat below an allele
    double two = DEFAULT_MAX_STUTTER_RATIO; // two repeats below
    std::size_t ratios = 0;                 // one-repeat ratios the range rests on
    stutter_source source = stutter_source::bound;
};

// Adds the ratios of one well (its peaks with heights, in any order) if it holds one allele.
void add_stutter_ratios(const std::vector<sized_peak> &peaks, double repeat_unit, double tolerance,
                        double max_ratio, stutter_ratios &ratios);

// The range of `ratios`, or nothing where there are fewer than MIN_STUTTER_RATIOS one-repeat
// ratios; `source` is left to the caller.
std::optional<stutter_range> estimate_stutter_range(const stutter_ratios &ratios, double max_ratio);

// The ratios of the wells of one subject in one run.
struct stutter_group {
    std::size_t subject;
    stutter_ratios ratios;
};

// The range of each group, pooled as in step 3 above where the group has too few ratios.
std::vector<stutter_range> stutter_ranges(const std::vector<stutter_group> &groups,
                                          double max_ratio);

// For each peak of one well, whether it is stutter of another (step 4 above).
std::vector<bool> stutter_peaks(const std::vector<sized_peak> &peaks, double repeat_unit,
                                double tolerance, const stutter_range &range);

} // namespace mutfreq
