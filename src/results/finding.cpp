#include "results/finding.hpp"

#include <cstdio>

#include "results/wording.hpp"

namespace mutfreq {
namespace {

// A level as the analysis states it beside an interval, e.g. 95%.
std::string level_percent(double level) {
    char text[32];
    std::snprintf(text, sizeof text, "%g%%", 100 * level);
    return text;
}

// A probability as a whole percentage.
std::string whole_percent(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", 100 * fraction);
    return text;
}

std::string count(double value) {
    return std::to_string(static_cast<long long>(value));
}

double number(const finding &f, std::size_t i) {
    return i < f.numbers.size() ? f.numbers[i] : 0;
}

} // namespace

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
    for (std::size_t i = 0; i < names.size() && i < LISTED_NAMES; ++i) {
        text += (i == 0 ? "" : ", ") + names[i];
    }
    return names.size() > LISTED_NAMES ? text + ", ..." : text;
}

std::string short_percent(double level) {
    return short_number(100 * level) + "%";
}

std::string finding_text(const finding &f) {
    const std::string allele = std::to_string(f.allele);
    switch (f.cause) {
    case finding_cause::not_finite:
        return f.figure + " is not a finite number";
    case finding_cause::saturated_allele:
        return "allele " + allele +
               " was seen in every well of every run: its rate has no finite estimate, and 1/d0, "
               "d0, the estimated ge and the mutant fraction are not given";
    case finding_cause::near_saturation:
        return "allele " + allele + " is missing from only " + count(number(f, 0)) + " of " +
               count(number(f, 1)) +
               " wells: the chance that a bootstrap replicate sees it in every well is about " +
               whole_percent(number(f, 2)) +
               ", and such replicates inflate the bootstrap SE and intervals";
    case finding_cause::total_rate_no_spread:
        return "the bootstrap gives 1/d0 no spread (SE 0), so 1/d0 and d0 have no interval";
    case finding_cause::d0_no_upper_end:
        return "the " + level_percent(number(f, 0)) +
               " interval of 1/d0 reaches 0 or below, so the interval of d0 has no upper end";
    case finding_cause::no_mutant:
        return "no mutant allele was seen: the mutant fraction 0 says only that no mutant was "
               "found in the wells screened, and the bootstrap gives it no interval (the "
               "likelihood interval's upper end bounds it)";
    case finding_cause::fraction_no_spread:
        return "the bootstrap gives the mutant fraction no spread (SE 0), so it has no interval";
    case finding_cause::likelihood:
    case finding_cause::spectrum:
        return f.text;
    case finding_cause::spectrum_failed:
        return "the mutation spectrum could not be computed: " + f.text;
    case finding_cause::positive_blanks:
        return count(number(f, 0)) + " of " + count(number(f, 1)) +
               " blank wells showed an allele (" + listed(f.names) + "): contamination rate " +
               short_number(number(f, 2)) + " per blank well, " + short_percent(number(f, 5)) +
               " exact interval " + short_number(number(f, 3)) + " to " +
               short_number(number(f, 4));
    case finding_cause::paired_progenitors:
        return "run " + f.run + ": both progenitors in " + count(number(f, 0)) +
               " wells where independent single hits give " + short_number(number(f, 1)) +
               " (Fisher's exact test, p " + p_text(number(f, 2)) +
               "): clumped DNA or cross-contamination between wells?";
    case finding_cause::crowded_mutants:
        return "run " + f.run + ": a mutant with more than one other allele in " +
               count(number(f, 0)) + " wells where " + short_number(number(f, 1)) +
               " are expected (p " + p_text(number(f, 2)) + ")";
    case finding_cause::crowded_wells:
        return std::to_string(f.names.size()) + " wells hold more than " + count(number(f, 0)) +
               " alleles (" + listed(f.names) + ")";
    }
    return f.text;
}

std::vector<std::string> finding_texts(const std::vector<finding> &findings) {
    std::vector<std::string> texts;
    texts.reserve(findings.size());
    for (const finding &f : findings) {
        texts.push_back(finding_text(f));
    }
    return texts;
}

const char *cause_name(finding_cause cause) {
    switch (cause) {
    case finding_cause::not_finite:
        return "not_finite";
    case finding_cause::saturated_allele:
        return "saturated_allele";
    case finding_cause::near_saturation:
        return "near_saturation";
    case finding_cause::total_rate_no_spread:
        return "total_rate_no_spread";
    case finding_cause::d0_no_upper_end:
        return "d0_no_upper_end";
    case finding_cause::no_mutant:
        return "no_mutant";
    case finding_cause::fraction_no_spread:
        return "fraction_no_spread";
    case finding_cause::likelihood:
        return "likelihood";
    case finding_cause::spectrum:
        return "spectrum";
    case finding_cause::spectrum_failed:
        return "spectrum_failed";
    case finding_cause::positive_blanks:
        return "positive_blanks";
    case finding_cause::paired_progenitors:
        return "paired_progenitors";
    case finding_cause::crowded_mutants:
        return "crowded_mutants";
    case finding_cause::crowded_wells:
        return "crowded_wells";
    }
    return "unknown";
}

const char *kind_name(finding_kind kind) {
    return kind == finding_kind::note ? "note" : "warning";
}

} // namespace mutfreq
