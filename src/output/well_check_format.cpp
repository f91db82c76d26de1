/*
 * Turns one subject's well checks into display strings. The figures are laid out straight from the
 * stored results, one line for each group of wells, while the warnings are derived separately from
 * the same summary as findings reduced to their texts. The two functions share no state and can be
 * called in either order.
 */
#include "output/well_check_format.hpp"

#include "output/writers.hpp"
#include "results/wording.hpp"

namespace mutfreq {
namespace {

std::string excess_line(const inference::excess_test &test) {
    return std::to_string(test.observed) + " of " + std::to_string(test.wells) + " wells, " +
           short_number(test.expected) + " expected, p " + p_text(test.p);
}

} // namespace

std::vector<std::string> well_check_warnings(const well_check_summary &summary) {
    return finding_texts(well_check_findings(summary));
}

std::vector<std::string> well_check_lines(const well_check_summary &summary) {
    const inference::well_check_results &r = summary.results;
    std::vector<std::string> lines;
    // The rate and its interval ends are dereferenced only when blank wells were counted, and must
    // be set whenever there are some.
    if (r.blanks.blank_wells == 0) {
        lines.push_back("blank wells: none");
    } else {
        lines.push_back("blank wells: " + std::to_string(r.blanks.with_allele) + " of " +
                        std::to_string(r.blanks.blank_wells) + " with an allele, rate " +
                        short_number(*r.blanks.rate) + " (" + short_percent(summary.level) +
                        " exact interval " + short_number(*r.blanks.lower) + " to " +
                        short_number(*r.blanks.upper) + ")");
    }
    // The size of pairs sets the number of run lines even when the pair test does not apply, so
    // runs and crowded_mutants need an entry at each of its indices.
    for (std::size_t run = 0; run < r.pairs.size(); ++run) {
        lines.push_back("run " + summary.runs[run] + ": both progenitors " +
                        (r.pair_testable ? excess_line(r.pairs[run]) : "(one progenitor size)") +
                        "; mutant with 2+ others " + excess_line(r.crowded_mutants[run]));
    }
    // A single run has no totals line.
    if (r.pairs.size() > 1) {
        lines.push_back("all runs: both progenitors " +
                        (r.pair_testable ? excess_line(r.pairs_total) : "(one progenitor size)") +
                        "; mutant with 2+ others " + excess_line(r.crowded_mutants_total));
    }
    lines.push_back(
        "wells with more than " + std::to_string(inference::MAX_WELL_ALLELES) + " alleles: " +
        (summary.crowded_samples.empty() ? std::string("none")
                                         : std::to_string(summary.crowded_samples.size()) + " (" +
                                               listed(summary.crowded_samples) + ")"));
    return lines;
}

} // namespace mutfreq
