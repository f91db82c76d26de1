// The mutation spectrum of one subject: which progenitor each mutant came from, which way and how
// far it moved, and the figures of each lineage with their profile-likelihood intervals.
//
// Lineages. Each mutant size belongs to the progenitor nearest to it; a size exactly between the
// two progenitors of a heterozygous subject is "equidistant" and belongs to neither (it counts as
// a mutant of the subject, in no lineage, neither an expansion nor a contraction). A homozygous
// subject has one lineage. A mutant's change is (size - progenitor) / repeat_unit repeats: an
// expansion above its progenitor, a contraction below.
//
// Stutter. Mutants whose change in repeats lies within the stutter window [lo, hi] are set apart:
// polymerase slippage during PCR makes such products (mostly one-repeat contractions) from
// progenitor molecules, so they are neither mutants nor progenitors and no figure counts them.
// True mutations of those sizes are excluded with them: the contraction figures (or whatever the
// window covers) are biased low.
//
// Figures. Each is a ratio of linear combinations of the allele rates (profile.hpp, rate_ratio),
// with the profile-likelihood interval of the mutant fraction:
//   fraction             lineage's mutants / lineage's alleles (its progenitor and its mutants)
//   expansion_fraction   lineage's expansions / lineage's alleles
//   contraction_fraction lineage's contractions / lineage's alleles
//   expansion_share      lineage's expansions / lineage's mutants
//   mean_change          sum_i change_i rate_i / lineage's alleles: the instability index of Lee et
//                        al. (2010, BMC Systems Biology 4:29), sum_i (h_i / sum h) (r_i - r_main),
//                        with molecule rates in place of peak heights and no height threshold;
//   expansion_change,    its parts over the expansions and over the contractions (the latter
//   contraction_change   negative); mean_change is their sum.
// and at the subject level the expansion and contraction fractions over all alleles but the stutter
// window's (the equidistant mutants in the denominator only).
//
// Mutants never seen. Their pooled rate (profile.hpp) is split into unseen expansions and unseen
// contractions, two pseudo-alleles seen in no well: the likelihood depends only on their sum, so
// the profile maximises over every split as well. Each pool enters the fractions of each lineage
// like a mutant of that lineage in its direction: it raises the upper ends of `fraction` and of
// the expansion and contraction fractions (never their estimates: its ML rate is 0), and lets the
// expansion share move both ways. An unseen size has no change in repeats, so the pools do not
// enter the mean changes: those figures are conditional on the sizes seen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inference/likelihood_analysis.hpp"
#include "inference/profile.hpp"
#include "results/finding.hpp"
#include "state/data_set.hpp"

namespace mutfreq::inference {

struct stutter_window {
    double lowest = 0; // in repeats relative to the progenitor, both ends included
    double highest = 0;
};

struct spectrum_settings {
    double repeat_unit = 1; // bp per repeat, > 0
    std::optional<stutter_window> stutter;
};

enum class change_direction { expansion, contraction, equidistant };

// One figure: an estimate that may not exist (nothing seen in its denominator, or an allele of it
// seen in every well of every run, unless the figure cannot vary) and its interval, which does
// not exist where the figure cannot vary (a mean change of a lineage without a mutant of that kind
// seen).
struct spectrum_figure {
    std::optional<double> estimate;
    std::optional<interval> likelihood_interval;
};

// A largest change seen (repeats), with the size that shows it.
struct largest_change {
    double repeats = 0;
    std::int32_t size = 0;
};

// A mutant seen (or a stutter-window allele), with its lineage and change.
struct spectrum_allele {
    std::int32_t size = 0;
    int lineage = -1; // index into lineages; -1 when equidistant
    double change_bp = 0;
    double change_repeats = 0;
    change_direction direction = change_direction::expansion;
    bool stutter = false;
    estimate_with_interval rate;
};

struct lineage_spectrum {
    std::int32_t progenitor = 0;
    spectrum_figure fraction;
    spectrum_figure expansion_fraction;
    spectrum_figure contraction_fraction;
    spectrum_figure expansion_share;
    spectrum_figure mean_change;
    spectrum_figure expansion_change;
    spectrum_figure contraction_change;
    std::optional<largest_change> largest_expansion; // none seen: nothing
    std::optional<largest_change> largest_contraction;
};

struct spectrum_results {
    double level = DEFAULT_LEVEL;
    spectrum_settings settings;
    std::vector<lineage_spectrum> lineages; // the smaller progenitor first; one when homozygous
    spectrum_figure expansion_fraction;     // of the subject
    spectrum_figure contraction_fraction;
    std::vector<spectrum_allele> alleles; // every mutant seen, in the order entered
    std::vector<finding> warnings;        // worded by results/finding.cpp
    // Sentences for under the figures: what the mean change is, how the unseen mutants enter, the
    // stutter window's alleles and its bias, the equidistant sizes.
    std::vector<finding> notes; // of kind note, worded by results/finding.cpp
};

// Refused: a level outside (0, 1), a repeat unit that is not a number above 0, counts that make no
// model (make_subject_model), or a figure whose likelihood interval could not be solved.
outcome<spectrum_results> analyse_spectrum(const data_set &data, const spectrum_settings &settings,
                                           double level = DEFAULT_LEVEL);

// A figure of the spectrum compared across subjects (compare --measure): the subject's expansion
// or contraction fraction, or the mutant fraction of the smaller or the larger progenitor's lineage
// (the one lineage of a homozygous subject either way). Each is a ratio of rates in [0, 1]. The
// cohort model also takes the lineage's mean change (in repeats, over the sizes seen), a ratio
// whose range is that of the lineage's changes.
enum class spectrum_measure {
    expansion_fraction,
    contraction_fraction,
    lineage_fraction,
    lineage_mean_change
};

struct measured_ratio {
    subject_model model; // with the pool split as above
    rate_ratio ratio;
};

// Refused as make_subject_model refuses.
outcome<measured_ratio> spectrum_ratio(const data_set &data, const spectrum_settings &settings,
                                       spectrum_measure measure, bool larger_lineage);

// "expansion", "contraction" or "equidistant".
const char *direction_name(change_direction direction);

} // namespace mutfreq::inference
