/*
 * Turns one subject's well-check figures into findings, each a cause with its numbers and the run
 * or samples concerned. Findings come in a fixed order: blanks, paired progenitors by run, crowded
 * mutants by run, crowded wells. Nothing to report gives an empty list.
 */
#include "calling/well_check_summary.hpp"

namespace mutfreq {

std::vector<finding> well_check_findings(const well_check_summary &summary) {
    std::vector<finding> findings;
    const inference::well_check_results &r = summary.results;
    // A count above zero implies a blank well, for which check_wells has set rate, lower and
    // upper, so the dereferences below never meet an empty optional.
    if (r.blanks.with_allele > 0) {
        finding f;
        f.cause = finding_cause::positive_blanks;
        f.numbers = {static_cast<double>(r.blanks.with_allele),
                     static_cast<double>(r.blanks.blank_wells),
                     *r.blanks.rate,
                     *r.blanks.lower,
                     *r.blanks.upper,
                     summary.level};
        f.names = summary.positive_blanks;
        findings.push_back(std::move(f));
    }
    const auto excess = [&](finding_cause cause, std::size_t run, const inference::excess_test &t) {
        finding f;
        f.cause = cause;
        // One index serves both, so summary.runs must keep the run order of the results.
        f.run = summary.runs[run];
        f.numbers = {static_cast<double>(t.observed), t.expected, t.p};
        findings.push_back(std::move(f));
    };
    if (r.pair_testable) {
        for (std::size_t run = 0; run < r.pairs.size(); ++run) {
            // Each run is judged alone, not by pairs_total; p = 0.05 exactly raises nothing.
            if (r.pairs[run].p < inference::CHECK_ALPHA) {
                excess(finding_cause::paired_progenitors, run, r.pairs[run]);
            }
        }
    }
    for (std::size_t run = 0; run < r.crowded_mutants.size(); ++run) {
        if (r.crowded_mutants[run].p < inference::CHECK_ALPHA) {
            excess(finding_cause::crowded_mutants, run, r.crowded_mutants[run]);
        }
    }
    if (!summary.crowded_samples.empty()) {
        finding f;
        f.cause = finding_cause::crowded_wells;
        // The number is the limit, 3, not how many wells exceed it.
        f.numbers = {static_cast<double>(inference::MAX_WELL_ALLELES)};
        f.names = summary.crowded_samples;
        findings.push_back(std::move(f));
    }
    return findings;
}

} // namespace mutfreq
