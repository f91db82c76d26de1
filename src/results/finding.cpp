/*
 * Words findings as sentences and gives causes and kinds their table names. A finding is built
 * from a cause, an allele and numbers, and finding_text later reads those numbers by position, so
 * the order in which computing code stores them must match the indexes used in each case. Names,
 * run, figure and text are filled in by the caller after make_finding. The number and list helpers
 * keep no state, and those declared in wording.hpp also serve the text format's lines on the
 * per-well checks.
 */
#include "results/finding.hpp"

#include <cstdio>

#include "results/wording.hpp"

namespace mutfreq {
namespace {

// A level as the analysis states it beside an interval, e.g. 95%.
std::string level_percent(double level) {
    char text[32];
    // %g keeps up to six significant digits and drops trailing zeros: 0.95 gives "95%", 0.999
    // gives "99.9%".
    std::snprintf(text, sizeof text, "%g%%", 100 * level);
    return text;
}

// A probability as a whole percentage.
std::string whole_percent(double fraction) {
    char text[32];
    // Rounds, so 0.1348 gives "13%" and 0.004 gives "0%".
    std::snprintf(text, sizeof text, "%.0f%%", 100 * fraction);
    return text;
}

// Six significant digits (%.6g), as the spectrum states repeat units and windows.
std::string six_digits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// All names, separated by ", ".
std::string joined(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names) {
        // The separator depends on the text so far, not on the position: {"", "a"} gives "a",
        // where listed() would give ", a".
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

std::string count(double value) {
    return std::to_string(static_cast<long long>(value));
}

// A number that was not supplied reads as 0, so a short list never reads out of bounds. The
// sentence then shows 0, or takes a flag as unset, with no sign that the value was missing.
double number(const finding &f, std::size_t i) {
    return i < f.numbers.size() ? f.numbers[i] : 0;
}

} // namespace

// %.3g turns to exponent form from 1000 up and below 0.0001: 0.04567 gives "0.0457", 1234 gives
// "1.23e+03".
std::string short_number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

std::string p_text(double p) {
    // The limit itself is printed as "0.0001"; smaller values would come out in exponent form,
    // such as 2e-05. NaN fails the comparison and goes to short_number.
    return p < 0.0001 ? "< 0.0001" : short_number(p);
}

std::string listed(const std::vector<std::string> &names) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < LISTED_NAMES; ++i) {
        text += (i == 0 ? "" : ", ") + names[i];
    }
    // Exactly five names end without dots; a sixth adds ", ..." in place of itself and the rest.
    return names.size() > LISTED_NAMES ? text + ", ..." : text;
}

// Coarser than level_percent: 0.95 gives "95%" in both, but 0.9999 gives "100%" here and "99.99%"
// there.
std::string short_percent(double level) {
    return short_number(100 * level) + "%";
}

// Decides the kind that make_finding stores. A new cause counts as a warning until it is listed
// here.
bool is_note(finding_cause cause) {
    switch (cause) {
    case finding_cause::mean_change_note:
    case finding_cause::unseen_pool_note:
    case finding_cause::stutter_window_note:
    case finding_cause::equidistant_note:
        return true;
    default:
        return false;
    }
}

// The kind follows from the cause, so callers cannot set the two at odds through this function.
// Figure, run, text and names stay empty; a cause whose sentence uses them needs them set on the
// returned finding.
finding make_finding(finding_cause cause, std::int32_t allele, std::vector<double> numbers) {
    finding f;
    f.kind = is_note(cause) ? finding_kind::note : finding_kind::warning;
    f.cause = cause;
    f.allele = allele;
    f.numbers = std::move(numbers);
    return f;
}

std::string finding_text(const finding &f) {
    const std::string allele = std::to_string(f.allele);
    // There is no default, so a compiler that warns about unhandled enumerators can point to a
    // cause without a sentence.
    switch (f.cause) {
    case finding_cause::not_finite:
        return f.figure + " is not a finite number";
    case finding_cause::saturated_allele:
        return "allele " + allele +
               " was seen in every well of every run: its rate has no finite estimate, and 1/d0, "
               "d0, the estimated ge and the mutant fraction are not given";
    case finding_cause::near_saturation:
        // Numbers {2, 480, 0.1348} read "missing from only 2 of 480 wells" and "about 13%".
        return "allele " + allele + " is missing from only " + count(number(f, 0)) + " of " +
               count(number(f, 1)) +
               " wells: the chance that a bootstrap replicate sees it in every well is about " +
               whole_percent(number(f, 2)) +
               ", and such replicates inflate the bootstrap SE and intervals";
    case finding_cause::total_rate_no_spread:
        return "the bootstrap gives 1/d0 no spread (SE 0), so 1/d0 and d0 have no interval";
    // The upper end of d0 is the reciprocal of the lower end of 1/d0, which bounds nothing once
    // that end is 0 or negative.
    case finding_cause::d0_no_upper_end:
        return "the " + level_percent(number(f, 0)) +
               " interval of 1/d0 reaches 0 or below, so the interval of d0 has no upper end";
    case finding_cause::no_mutant:
        return "no mutant allele was seen: the mutant fraction 0 says only that no mutant was "
               "found in the wells screened, and the bootstrap gives it no interval (the "
               "likelihood interval's upper end bounds it)";
    case finding_cause::fraction_no_spread:
        return "the bootstrap gives the mutant fraction no spread (SE 0), so it has no interval";
    case finding_cause::likelihood_saturated: {
        // Flags travel as 1 or 0 among the doubles. A progenitor's rate without an upper limit can
        // only push the mutant fraction down, hence an upper bound; a mutant's pushes it up, hence
        // a lower bound. The second flag, a mutant seen, matters only for a progenitor.
        const bool progenitor = number(f, 0) != 0;
        return "allele " + allele + " (" + (progenitor ? "a progenitor" : "a mutant") +
               ") was seen in every well of every run: its rate, 1/d0 and the estimated ge have "
               "lower bounds only, d0 an upper bound only, and the mutant fraction " +
               (progenitor ? (number(f, 1) != 0 ? "is not estimable, only bounded above"
                                                : "an upper bound only")
                           : "a lower bound only");
    }
    case finding_cause::saturated_runs: {
        std::string runs;
        // Here the whole list is data, one run number per entry, counted from 1: {2, 4} gives
        // "runs 2, 4" and {3} gives "run 3".
        for (const double run : f.numbers) {
            runs += (runs.empty() ? "" : ", ") + count(run);
        }
        return "allele " + allele + " was seen in every well of run" +
               (f.numbers.size() > 1 ? "s " : " ") + runs +
               ": there the data bound its rate from below only";
    }
    case finding_cause::poor_fit:
        return "allele " + allele + ": the single-hit model fits its runs poorly (deviance " +
               short_number(number(f, 0)) + " on " + count(number(f, 1)) + " df, p " +
               short_number(number(f, 2)) +
               "): look for a run whose ge was entered wrongly or whose PCR failed";
    case finding_cause::one_run:
        return "one run: the single-hit model's fit across runs cannot be tested";
    case finding_cause::nothing_seen:
        return "no allele was seen in any well: the rates have upper bounds only and the mutant "
               "fraction is not determined";
    case finding_cause::ge_disagreement:
        return "the estimated ge of every run is " + short_number(number(f, 0)) +
               " times the entered ge, outside the factor " + short_number(number(f, 1)) +
               " either way that quantification error explains";
    case finding_cause::failed_interval: {
        // A flag of 1 marks an end that failed. With neither set the last branch would still say
        // "the upper end", so a finding of this cause needs at least one.
        const bool lower = number(f, 0) != 0;
        const bool upper = number(f, 1) != 0;
        // The std::string is needed because two character pointers cannot be joined with +.
        return std::string(lower && upper ? "both ends"
                           : lower        ? "the lower end"
                                          : "the upper end") +
               " of the likelihood interval of " + f.figure +
               " could not be computed (its profile likelihood is not a finite number there, or "
               "its solve did not converge): NA" +
               (number(f, 2) != 0 ? ", as are the ends of d0 and the estimated ge it gives" : "");
    }
    case finding_cause::fraction_unbounded:
        return "a mutant and a progenitor were each seen in every well of every run: the "
               "likelihood does not bound the mutant fraction";
    case finding_cause::fraction_towards_one:
        return "the likelihood rises towards a mutant fraction of 1: the interval is one-sided";
    case finding_cause::fractional_change:
        return "a mutant's change is not a whole number of repeats of " + six_digits(number(f, 0)) +
               " bp: mis-sizing or an artefact?";
    case finding_cause::spectrum_failed:
        return "the mutation spectrum could not be computed: " + f.text;
    case finding_cause::mean_change_note:
        // Notes may hold ';' as this one does. A warning's sentence must not, because the
        // delimited formats join warnings with "; ".
        return "mean change: the rate-weighted mean change in repeats of the lineage's "
               "molecules, i.e. the instability index of Lee et al. (2010) with molecule rates in "
               "place of peak heights, over the sizes seen; its expansion and contraction parts "
               "add up to it";
    case finding_cause::unseen_pool_note:
        return "unseen mutants: their pooled rate may hold expansions and contractions of either "
               "lineage; it raises the upper ends of the fractions and widens the expansion "
               "share, and does not enter the mean changes (an unseen size has no change)";
    case finding_cause::stutter_window_note:
        // Uses joined, not listed, so that every size set apart is named, however many there are.
        return "stutter window " + six_digits(number(f, 0)) + " to " + six_digits(number(f, 1)) +
               " repeats: " +
               (f.names.empty() ? std::string("no mutant seen in it")
                                : "sizes " + joined(f.names) +
                                      " set apart as PCR stutter and counted in no figure of the "
                                      "spectrum (the mutant fraction counts them)") +
               "; true mutations of those changes are excluded with the stutter, so the figures "
               "the window covers are biased low";
    case finding_cause::equidistant_note:
        return "equidistant: sizes " + joined(f.names) +
               " lie midway between the progenitors and belong to no lineage; they count among "
               "the subject's alleles in neither direction";
    case finding_cause::positive_blanks:
        // The level is stored last, at index 5, but printed before the ends at 3 and 4: {1, 24,
        // 0.0426, 0.0011, 0.237, 0.95} ends "rate 0.0426 per blank well, 95% exact interval 0.0011
        // to 0.237".
        return count(number(f, 0)) + " of " + count(number(f, 1)) +
               " blank wells showed an allele (" + listed(f.names) + "): contamination rate " +
               short_number(number(f, 2)) + " per blank well, " + short_percent(number(f, 5)) +
               " exact interval " + short_number(number(f, 3)) + " to " +
               short_number(number(f, 4));
    case finding_cause::paired_progenitors:
        // With {9, 3.456, 0.00003} this gives "in 9 wells", "give 3.46" and "p < 0.0001"; p_text
        // brings its own "<".
        return "run " + f.run + ": both progenitors in " + count(number(f, 0)) +
               " wells where independent single hits give " + short_number(number(f, 1)) +
               " (Fisher's exact test, p " + p_text(number(f, 2)) +
               "): clumped DNA or cross-contamination between wells?";
    case finding_cause::crowded_mutants:
        return "run " + f.run + ": a mutant with more than one other allele in " +
               count(number(f, 0)) + " wells where " + short_number(number(f, 1)) +
               " are expected (p " + p_text(number(f, 2)) + ")";
    case finding_cause::crowded_wells:
        // The number of wells is the length of names, so names must hold every such well although
        // listed shows only the first five.
        return std::to_string(f.names.size()) + " wells hold more than " + count(number(f, 0)) +
               " alleles (" + listed(f.names) + ")";
    }
    // Reached only by a cause value that matches no case above.
    return f.text;
}

// Text i belongs to finding i; none is dropped or merged, so callers can pair them by index.
std::vector<std::string> finding_texts(const std::vector<finding> &findings) {
    std::vector<std::string> texts;
    texts.reserve(findings.size());
    for (const finding &f : findings) {
        texts.push_back(finding_text(f));
    }
    return texts;
}

// Returns string literals, so the pointer stays valid and needs no freeing. These spellings go
// into tables: changing one changes the output for whoever reads it, and a new cause needs its
// case here as well as in finding_text.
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
    case finding_cause::likelihood_saturated:
        return "likelihood_saturated";
    case finding_cause::saturated_runs:
        return "saturated_runs";
    case finding_cause::poor_fit:
        return "poor_fit";
    case finding_cause::one_run:
        return "one_run";
    case finding_cause::nothing_seen:
        return "nothing_seen";
    case finding_cause::ge_disagreement:
        return "ge_disagreement";
    case finding_cause::failed_interval:
        return "failed_interval";
    case finding_cause::fraction_unbounded:
        return "fraction_unbounded";
    case finding_cause::fraction_towards_one:
        return "fraction_towards_one";
    case finding_cause::fractional_change:
        return "fractional_change";
    case finding_cause::mean_change_note:
        return "mean_change_note";
    case finding_cause::unseen_pool_note:
        return "unseen_pool_note";
    case finding_cause::stutter_window_note:
        return "stutter_window_note";
    case finding_cause::equidistant_note:
        return "equidistant_note";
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
