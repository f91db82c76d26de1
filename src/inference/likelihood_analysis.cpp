#include "inference/likelihood_analysis.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace mutfreq::inference {
namespace {

std::string size_text(std::int32_t size) {
    return "allele " + std::to_string(size);
}

// Three significant digits, for messages.
std::string short_number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", x);
    return text;
}

// "the lower end", "the upper end" or "both ends" of an interval, as far as they are unknown.
std::string unknown_ends(const interval &ends) {
    if (ends.lower.is_unknown() && ends.upper.is_unknown()) {
        return "both ends";
    }
    return ends.lower.is_unknown() ? "the lower end" : "the upper end";
}

// The warning for a figure whose interval has an end that could not be computed; `more` names what
// follows from it.
std::string failed_interval_warning(const interval &ends, const std::string &figure,
                                    const std::string &more) {
    return unknown_ends(ends) + " of the likelihood interval of " + figure +
           " could not be computed (its profile likelihood is not a finite number there, or its "
           "solve did not converge): NA" +
           more;
}

} // namespace

outcome<likelihood_results> analyse_likelihood(const data_set &data, double level) {
    return analyse_likelihood(data, level, interval_solvers{});
}

outcome<likelihood_results> analyse_likelihood(const data_set &data, double level,
                                               const interval_solvers &solvers) {
    if (!(level >= MIN_LEVEL && level <= MAX_LEVEL)) {
        return refusal("the level must lie in [0.5, 0.9999]");
    }
    outcome<subject_model> made = make_subject_model(data);
    if (!made) {
        return std::move(made).refused();
    }
    likelihood_results results;
    results.subject = data.subject;
    results.level = level;
    const subject_model &model = *made;
    const critical_values q = critical_values_at(level);
    results.critical = q;
    profile_workspace work;
    bool mutant_seen = false;
    bool progenitor_saturated = false;
    bool mutant_saturated = false;
    for (std::size_t i = 0; i < model.alleles.size(); ++i) {
        mutant_seen = mutant_seen || (model.mutant[i] && !never_seen(model.alleles[i]));
        (model.mutant[i] ? mutant_saturated : progenitor_saturated) =
            (model.mutant[i] ? mutant_saturated : progenitor_saturated) ||
            saturated(model.alleles[i]);
    }

    for (std::size_t i = 0; i < model.alleles.size(); ++i) {
        if (i == model.pool) {
            continue;
        }
        const allele_wells &a = model.alleles[i];
        allele_likelihood r;
        r.size = model.size[i];
        r.progenitor = !model.mutant[i];
        // The counts of the model are whole numbers of wells held as doubles.
        r.seen.assign(a.seen.begin(), a.seen.end());
        r.saturated = saturated(a);
        if (!r.saturated) {
            r.rate.estimate = model.ml_rate[i];
        }
        r.rate.likelihood_interval = solvers.rate(model, i, q);
        r.gof = allele_goodness_of_fit(model.g, a, model.ml_rate[i]);
        if (r.saturated) {
            // One warning for everything that follows from the one cause.
            results.warnings.push_back(
                size_text(r.size) + " (" + (r.progenitor ? "a progenitor" : "a mutant") +
                ") was seen in every well of every run: its rate, 1/d0 and the estimated ge have "
                "lower bounds only, d0 an upper bound only, and the mutant fraction " +
                (r.progenitor ? (mutant_seen ? "is not estimable, only bounded above"
                                             : "an upper bound only")
                              : "a lower bound only"));
        } else {
            std::string runs;
            int count = 0;
            for (std::size_t k = 0; k < model.g.size(); ++k) {
                if (a.unseen[k] == 0) {
                    runs += (runs.empty() ? "" : ", ") + std::to_string(k + 1);
                    ++count;
                }
            }
            if (!runs.empty()) {
                results.warnings.push_back(size_text(r.size) + " was seen in every well of run" +
                                           (count > 1 ? "s " : " ") + runs +
                                           ": there the data bound its rate from below only");
            }
        }
        if (r.gof.testable && r.gof.p < POOR_FIT_P) {
            results.warnings.push_back(
                size_text(r.size) + ": the single-hit model fits its runs poorly (deviance " +
                short_number(r.gof.deviance) + " on " + std::to_string(r.gof.df) + " df, p " +
                short_number(r.gof.p) +
                "): look for a run whose ge was entered wrongly or whose PCR failed");
        }
        results.alleles.push_back(r);
    }
    if (model.g.size() == 1) {
        results.warnings.push_back(
            "one run: the single-hit model's fit across runs cannot be tested");
    }
    results.unseen.sizes = model.pooled_sizes;
    results.unseen.rate_likelihood_interval = solvers.rate(model, model.pool, q);

    const double total = total_estimate(model);
    const interval total_ends = solvers.total(model, q, work);
    if (std::isfinite(total)) {
        results.total_rate.estimate = total;
    }
    results.total_rate.likelihood_interval = total_ends;
    if (std::isfinite(total) && total > 0) {
        results.d0.estimate = 1 / total;
    }
    results.d0.likelihood_interval = reciprocal(total_ends);
    for (std::size_t k = 0; k < model.g.size(); ++k) {
        const double ge = data.ge[k];
        estimate_with_interval e;
        if (std::isfinite(total)) {
            e.estimate = ge * total;
        }
        e.likelihood_interval = scaled(total_ends, ge);
        results.estimated_ge.push_back(e);
    }
    if (total == 0) {
        results.warnings.push_back("no allele was seen in any well: the rates have upper bounds "
                                   "only and the mutant fraction is not determined");
    } else if (std::isinf(total)) {
        // Said by the saturated allele's warning.
    } else if (total > GE_DISAGREEMENT_FACTOR || total < 1 / GE_DISAGREEMENT_FACTOR) {
        results.warnings.push_back("the estimated ge of every run is " + short_number(total) +
                                   " times the entered ge, outside the factor " +
                                   short_number(GE_DISAGREEMENT_FACTOR) +
                                   " either way that quantification error explains");
    }

    results.mutant_fraction.estimate = fraction_estimate(model);
    results.mutant_fraction.likelihood_interval = solvers.fraction(model, q, work);
    // A solve that failed (a deviance that is not a number, a bracket that did not close) leaves an
    // unknown end: that end is missing, never read as unbounded, and the other figures stand.
    for (const allele_likelihood &allele : results.alleles) {
        if (!allele.rate.likelihood_interval.known()) {
            results.warnings.push_back(failed_interval_warning(
                allele.rate.likelihood_interval, "the rate of " + size_text(allele.size), ""));
        }
    }
    if (!results.unseen.rate_likelihood_interval.known()) {
        results.warnings.push_back(failed_interval_warning(
            results.unseen.rate_likelihood_interval, "the rate of the unseen mutant sizes", ""));
    }
    if (!total_ends.known()) {
        results.warnings.push_back(failed_interval_warning(
            total_ends, "the total rate", ", as are the ends of d0 and the estimated ge it gives"));
    }
    if (!results.mutant_fraction.likelihood_interval.known()) {
        results.warnings.push_back(failed_interval_warning(
            results.mutant_fraction.likelihood_interval, "the mutant fraction", ""));
    }
    if (progenitor_saturated && !mutant_saturated && mutant_seen) {
        results.mutant_fraction.estimate.reset();
        results.mutant_fraction_bound_only = true;
    }
    if (!results.mutant_fraction.estimate && total != 0 && !results.mutant_fraction_bound_only) {
        results.warnings.push_back("a mutant and a progenitor were each seen in every well of "
                                   "every run: the likelihood does not bound the mutant fraction");
    } else if (results.mutant_fraction.estimate == 1.0 && !mutant_saturated) {
        results.warnings.push_back("the likelihood rises towards a mutant fraction of 1: the "
                                   "interval is one-sided");
    }
    return results;
}

} // namespace mutfreq::inference
