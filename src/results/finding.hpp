// A finding of an analysis: a warning (a figure is missing or should not be trusted) or a note,
// as a typed value: its cause and the data it speaks of. Computing code returns findings; this
// module alone words them (finding_text), so that every writer, the report and the R package show
// the same sentence, and a consumer that needs to act on a finding reads its cause, never its
// words. Every sentence is free of ';' (the delimited formats join a subject's warnings with "; ").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mutfreq {

enum class finding_kind : unsigned char { warning, note };

enum class finding_cause : unsigned char {
    // The bootstrap summary of a subject (analysis/subject_result.hpp).
    not_finite,           // `figure` has no finite value
    saturated_allele,     // `allele` seen in every well of every run: no finite rate
    near_saturation,      // `allele` missing from numbers[0] of numbers[1] wells; numbers[2] the
                          // chance that a bootstrap replicate sees it in every well
    total_rate_no_spread, // the bootstrap SE of 1/d0 is 0
    d0_no_upper_end,      // the interval of 1/d0 at level numbers[0] reaches 0
    no_mutant,            // no mutant allele was seen
    fraction_no_spread,   // the bootstrap SE of the mutant fraction's arcsine is 0
    // The likelihood analysis (inference/likelihood_analysis.hpp).
    likelihood_saturated, // `allele` seen in every well of every run; numbers: progenitor (1 or
                          // 0), a mutant seen (1 or 0)
    saturated_runs,       // `allele` seen in every well of the runs numbers (counted from 1)
    poor_fit,             // `allele`: numbers deviance, df, p of the single-hit model's fit
    one_run,              // one run: the fit cannot be tested
    nothing_seen,         // no allele in any well
    ge_disagreement,      // numbers: estimated / entered ge, the factor allowed
    failed_interval,      // an end of `figure`'s likelihood interval failed; numbers: lower
                          // unknown, upper unknown (1 or 0), and 1 where it is the total rate's
    fraction_unbounded,   // a mutant and a progenitor each saturated
    fraction_towards_one, // the likelihood rises towards a fraction of 1
    // The mutation spectrum (inference/spectrum.hpp).
    fractional_change,   // a change not a whole number of repeats of numbers[0] bp
    spectrum_failed,     // the spectrum's solve failed: `text` is its error
    mean_change_note,    // note: what the mean change is
    unseen_pool_note,    // note: how the unseen mutants enter the spectrum
    stutter_window_note, // note: the window numbers[0] to numbers[1] repeats; names: its sizes
    equidistant_note,    // note: names: the sizes midway between the progenitors
    // The per-well checks (calling/well_check_summary.hpp).
    positive_blanks,    // numbers: with allele, blank wells, rate, lower, upper, level; names
    paired_progenitors, // run `run`: numbers: observed, expected, p
    crowded_mutants,    // run `run`: numbers: observed, expected, p
    crowded_wells,      // names: the wells; numbers[0] the allele limit
};

struct finding {
    finding_kind kind = finding_kind::warning;
    finding_cause cause = finding_cause::not_finite;
    std::int32_t allele = 0;        // the allele size it speaks of, where it speaks of one
    std::string figure;             // not_finite: the figure, as a noun phrase
    std::string run;                // the run it speaks of ("R1, ge 0.75"), where one
    std::string text;               // spectrum_failed: the solve's error
    std::vector<double> numbers;    // the cause's numbers, as listed above
    std::vector<std::string> names; // samples or wells it names
};

// Whether a cause is a note (the spectrum's notes) rather than a warning.
bool is_note(finding_cause cause);

// A finding of `cause` (a note or a warning, as is_note says) about `allele` (0: none) with its
// numbers.
finding make_finding(finding_cause cause, std::int32_t allele = 0,
                     std::vector<double> numbers = {});

// The one sentence of a finding. A warning's has no ';'.
std::string finding_text(const finding &f);

// The sentences of findings, in order.
std::vector<std::string> finding_texts(const std::vector<finding> &findings);

// A cause's stable name for tables ("not_finite", "saturated_allele", ...) and "warning"/"note".
const char *cause_name(finding_cause cause);
const char *kind_name(finding_kind kind);

} // namespace mutfreq
