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
    // The likelihood analysis and the mutation spectrum, in inference's own words (`text`).
    likelihood,
    spectrum,
    spectrum_failed, // the spectrum's solve failed: `text` is its error
    // The per-well checks (analysis/well_check_summary.hpp).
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
    std::string text;               // likelihood, spectrum, spectrum_failed: inference's words
    std::vector<double> numbers;    // the cause's numbers, as listed above
    std::vector<std::string> names; // samples or wells it names
};

// The one sentence of a finding.
std::string finding_text(const finding &f);

// The sentences of findings, in order.
std::vector<std::string> finding_texts(const std::vector<finding> &findings);

// A cause's stable name for tables ("not_finite", "saturated_allele", ...) and "warning"/"note".
const char *cause_name(finding_cause cause);
const char *kind_name(finding_kind kind);

} // namespace mutfreq
