/*
 * Turns one subject's well counts into estimates, intervals and warnings. The counts are first
 * made into a model, and one critical value set taken from the level then serves each interval
 * solve. A first pass over the alleles gathers flags for the whole subject, a second fills in the
 * figures of each allele, and the pool, the total rate and the fraction follow. The figures d0 and
 * estimated ge are derived from the total's estimate and ends, with no solve of their own.
 * Refusals come only before the results are begun; later trouble becomes a warning or an empty
 * estimate.
 */
#include "inference/likelihood_analysis.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace mutfreq::inference {
namespace {

// The finding of a figure whose interval has an end that could not be computed; `total`: it is the
// total rate's, whose ends give those of d0 and the estimated ge.
finding failed_interval(const interval &ends, std::string figure, bool total = false) {
    // The three numbers are flags: lower end unknown, upper end unknown, and whether the figure is
    // the total rate. A total whose upper end alone failed gives {0, 1, 1}.
    finding f = make_finding(finding_cause::failed_interval, 0,
                             {ends.lower.is_unknown() ? 1.0 : 0.0,
                              ends.upper.is_unknown() ? 1.0 : 0.0, total ? 1.0 : 0.0});
    f.figure = std::move(figure);
    return f;
}

} // namespace

outcome<likelihood_results> analyse_likelihood(const data_set &data, double level) {
    return analyse_likelihood(data, level, interval_solvers{});
}

outcome<likelihood_results> analyse_likelihood(const data_set &data, double level,
                                               const interval_solvers &solvers) {
    // Written as a negated range so that a NaN level, for which both comparisons are false, is
    // refused too.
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
    // This pass must finish before the next one, because a saturated allele's warning carries
    // mutant_seen, which may be set by an allele later in the list. The conditional on the left
    // picks which of the two flags is updated.
    for (std::size_t i = 0; i < model.alleles.size(); ++i) {
        mutant_seen = mutant_seen || (model.mutant[i] && !never_seen(model.alleles[i]));
        (model.mutant[i] ? mutant_saturated : progenitor_saturated) =
            (model.mutant[i] ? mutant_saturated : progenitor_saturated) ||
            saturated(model.alleles[i]);
    }

    for (std::size_t i = 0; i < model.alleles.size(); ++i) {
        // The pool stands for sizes never seen, so it gets no entry among the alleles; its
        // interval goes to results.unseen after the loop.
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
                make_finding(finding_cause::likelihood_saturated, r.size,
                             {r.progenitor ? 1.0 : 0.0, mutant_seen ? 1.0 : 0.0}));
        } else {
            // Runs are numbered from 1 in the finding: unseen counts of {0, 5, 0} list runs 1 and
            // 3. Only an allele that is not saturated overall gets here, so at least one run is
            // left out.
            std::vector<double> runs;
            for (std::size_t k = 0; k < model.g.size(); ++k) {
                if (a.unseen[k] == 0) {
                    runs.push_back(static_cast<double>(k + 1));
                }
            }
            if (!runs.empty()) {
                results.warnings.push_back(
                    make_finding(finding_cause::saturated_runs, r.size, std::move(runs)));
            }
        }
        if (r.gof.testable && r.gof.p < POOR_FIT_P) {
            results.warnings.push_back(
                make_finding(finding_cause::poor_fit, r.size,
                             {r.gof.deviance, static_cast<double>(r.gof.df), r.gof.p}));
        }
        results.alleles.push_back(r);
    }
    if (model.g.size() == 1) {
        results.warnings.push_back(make_finding(finding_cause::one_run));
    }
    results.unseen.sizes = model.pooled_sizes;
    results.unseen.rate_likelihood_interval = solvers.rate(model, model.pool, q);

    const double total = total_estimate(model);
    const interval total_ends = solvers.total(model, q, work);
    if (std::isfinite(total)) {
        results.total_rate.estimate = total;
    }
    results.total_rate.likelihood_interval = total_ends;
    // A total of 0 has no finite reciprocal, so d0 then stays without an estimate while its
    // interval is still given.
    if (std::isfinite(total) && total > 0) {
        results.d0.estimate = 1 / total;
    }
    results.d0.likelihood_interval = reciprocal(total_ends);
    for (std::size_t k = 0; k < model.g.size(); ++k) {
        // The total acts as a correction factor on the entered ge: 2 entered with a total of 1.5
        // estimates 3.
        const double ge = data.ge[k];
        estimate_with_interval e;
        if (std::isfinite(total)) {
            e.estimate = ge * total;
        }
        e.likelihood_interval = scaled(total_ends, ge);
        results.estimated_ge.push_back(e);
    }
    // The order matters: 0 and infinity would also pass the factor test below, and each has a
    // cause of its own. The limits themselves are not flagged: 2 and 0.5 pass, 0.4 is reported.
    if (total == 0) {
        results.warnings.push_back(make_finding(finding_cause::nothing_seen));
    } else if (std::isinf(total)) {
        // Said by the saturated allele's warning.
    } else if (total > GE_DISAGREEMENT_FACTOR || total < 1 / GE_DISAGREEMENT_FACTOR) {
        results.warnings.push_back(
            make_finding(finding_cause::ge_disagreement, 0, {total, GE_DISAGREEMENT_FACTOR}));
    }

    results.mutant_fraction.estimate = fraction_estimate(model);
    results.mutant_fraction.likelihood_interval = solvers.fraction(model, q, work);
    // A solve that failed (a deviance that is not a number, a bracket that did not close) leaves an
    // unknown end: that end is missing, never read as unbounded, and the other figures stand.
    for (const allele_likelihood &allele : results.alleles) {
        if (!allele.rate.likelihood_interval.known()) {
            results.warnings.push_back(
                failed_interval(allele.rate.likelihood_interval,
                                "the rate of allele " + std::to_string(allele.size)));
        }
    }
    if (!results.unseen.rate_likelihood_interval.known()) {
        results.warnings.push_back(failed_interval(results.unseen.rate_likelihood_interval,
                                                   "the rate of the unseen mutant sizes"));
    }
    if (!total_ends.known()) {
        results.warnings.push_back(failed_interval(total_ends, "the total rate", true));
    }
    if (!results.mutant_fraction.likelihood_interval.known()) {
        results.warnings.push_back(
            failed_interval(results.mutant_fraction.likelihood_interval, "the mutant fraction"));
    }
    // This must precede the checks below, which read both the cleared estimate and the flag; the
    // interval already solved is kept.
    if (progenitor_saturated && !mutant_saturated && mutant_seen) {
        results.mutant_fraction.estimate.reset();
        results.mutant_fraction_bound_only = true;
    }
    // An absent estimate is reported here only if neither the nothing-seen warning nor the
    // bound-only flag accounts for it. In the second test an empty estimate compares unequal to 1.
    if (!results.mutant_fraction.estimate && total != 0 && !results.mutant_fraction_bound_only) {
        results.warnings.push_back(make_finding(finding_cause::fraction_unbounded));
    } else if (results.mutant_fraction.estimate == 1.0 && !mutant_saturated) {
        results.warnings.push_back(make_finding(finding_cause::fraction_towards_one));
    }
    return results;
}

} // namespace mutfreq::inference
