#include "output/well_check_format.hpp"

#include <cstdio>

#include "output/writers.hpp"

namespace mutfreq {
namespace {

// Sample names listed in a warning before "...".
constexpr std::size_t LISTED_SAMPLES = 5;

std::string short_number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

std::string p_text(double p) {
    return p < 0.0001 ? "< 0.0001" : short_number(p);
}

std::string listed(const std::vector<std::string> &names) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < LISTED_SAMPLES; ++i) {
        text += (i == 0 ? "" : ", ") + names[i];
    }
    return names.size() > LISTED_SAMPLES ? text + ", ..." : text;
}

std::string percent(double level) {
    return short_number(100 * level) + "%";
}

std::string excess_line(const inference::excess_test &test) {
    return std::to_string(test.observed) + " of " + std::to_string(test.wells) + " wells, " +
           short_number(test.expected) + " expected, p " + p_text(test.p);
}

} // namespace

std::vector<std::string> well_check_warnings(const well_check_summary &summary) {
    std::vector<std::string> warnings;
    const inference::well_check_results &r = summary.results;
    if (r.blanks.with_allele > 0) {
        warnings.push_back(std::to_string(r.blanks.with_allele) + " of " +
                           std::to_string(r.blanks.blank_wells) +
                           " blank wells showed an allele (" + listed(summary.positive_blanks) +
                           "): contamination rate " + short_number(*r.blanks.rate) +
                           " per blank well, " + percent(summary.level) + " exact interval " +
                           short_number(*r.blanks.lower) + " to " + short_number(*r.blanks.upper));
    }
    if (r.pair_testable) {
        for (std::size_t run = 0; run < r.pairs.size(); ++run) {
            const inference::excess_test &t = r.pairs[run];
            if (t.p < inference::CHECK_ALPHA) {
                warnings.push_back("run " + summary.runs[run] + ": both progenitors in " +
                                   std::to_string(t.observed) +
                                   " wells where independent single "
                                   "hits give " +
                                   short_number(t.expected) + " (Fisher's exact test, p " +
                                   p_text(t.p) +
                                   "): clumped DNA or cross-contamination between wells?");
            }
        }
    }
    for (std::size_t run = 0; run < r.crowded_mutants.size(); ++run) {
        const inference::excess_test &t = r.crowded_mutants[run];
        if (t.p < inference::CHECK_ALPHA) {
            warnings.push_back("run " + summary.runs[run] +
                               ": a mutant with more than one other "
                               "allele in " +
                               std::to_string(t.observed) + " wells where " +
                               short_number(t.expected) + " are expected (p " + p_text(t.p) + ")");
        }
    }
    if (!summary.crowded_samples.empty()) {
        warnings.push_back(std::to_string(summary.crowded_samples.size()) +
                           " wells hold more than " + std::to_string(inference::MAX_WELL_ALLELES) +
                           " alleles (" + listed(summary.crowded_samples) + ")");
    }
    return warnings;
}

std::vector<std::string> well_check_lines(const well_check_summary &summary) {
    const inference::well_check_results &r = summary.results;
    std::vector<std::string> lines;
    if (r.blanks.blank_wells == 0) {
        lines.push_back("blank wells: none");
    } else {
        lines.push_back("blank wells: " + std::to_string(r.blanks.with_allele) + " of " +
                        std::to_string(r.blanks.blank_wells) + " with an allele, rate " +
                        short_number(*r.blanks.rate) + " (" + percent(summary.level) +
                        " exact interval " + short_number(*r.blanks.lower) + " to " +
                        short_number(*r.blanks.upper) + ")");
    }
    for (std::size_t run = 0; run < r.pairs.size(); ++run) {
        lines.push_back("run " + summary.runs[run] + ": both progenitors " +
                        (r.pair_testable ? excess_line(r.pairs[run]) : "(one progenitor size)") +
                        "; mutant with 2+ others " + excess_line(r.crowded_mutants[run]));
    }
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

const std::vector<std::string> &well_check_columns() {
    static const std::vector<std::string> columns = {"blank_wells",
                                                     "blank_wells_with_allele",
                                                     "blank_contamination_rate",
                                                     "blank_contamination_lower",
                                                     "blank_contamination_upper",
                                                     "both_progenitors_wells",
                                                     "both_progenitors_expected",
                                                     "both_progenitors_p",
                                                     "crowded_mutant_wells",
                                                     "crowded_mutant_expected",
                                                     "crowded_mutant_p",
                                                     "wells_over_allele_limit",
                                                     "well_check_warnings"};
    return columns;
}

std::vector<std::string> well_check_cells(const well_check_summary *summary) {
    if (summary == nullptr) {
        return std::vector<std::string>(well_check_columns().size(), "NA");
    }
    const inference::well_check_results &r = summary->results;
    std::string warnings;
    for (const std::string &warning : well_check_warnings(*summary)) {
        warnings += (warnings.empty() ? "" : "; ") + warning;
    }
    const auto pair_value = [&](double value) {
        return r.pair_testable ? shortest_decimal(value) : std::string("NA");
    };
    return {std::to_string(r.blanks.blank_wells),
            std::to_string(r.blanks.with_allele),
            shortest_decimal(r.blanks.rate),
            shortest_decimal(r.blanks.lower),
            shortest_decimal(r.blanks.upper),
            r.pair_testable ? std::to_string(r.pairs_total.observed) : "NA",
            pair_value(r.pairs_total.expected),
            pair_value(r.pairs_total.p),
            std::to_string(r.crowded_mutants_total.observed),
            shortest_decimal(r.crowded_mutants_total.expected),
            shortest_decimal(r.crowded_mutants_total.p),
            std::to_string(summary->crowded_samples.size()),
            warnings};
}

} // namespace mutfreq
