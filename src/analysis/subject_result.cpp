#include "analysis/subject_result.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "classic/service/classic_service.hpp"
#include "inference/profile_curve.hpp"

namespace mutfreq {
namespace {

// A warning is given when the chance that at least one bootstrap replicate sees an allele in every
// well exceeds this: one such replicate carries an artefact rate into the sums and can inflate the
// bootstrap SE many times over.
constexpr double SATURATED_REPLICATE_WARN = 0.01;

// Collects the warnings of one subject and keeps every non-finite figure out of the results.
struct checker {
    std::vector<finding> &findings;

    std::optional<double> finite(double value, const std::string &name) {
        if (std::isfinite(value)) {
            return value;
        }
        finding f;
        f.cause = finding_cause::not_finite;
        f.figure = name;
        findings.push_back(std::move(f));
        return std::nullopt;
    }
};

// An interval end that is the finite value, or unknown with a warning.
interval_end finite_end(checker &check, double value, const char *name) {
    const std::optional<double> finite = check.finite(value, name);
    return finite ? interval_end::of(*finite) : interval_end::unknown();
}

// Probability that one bootstrap replicate redraws the allele into every well of every run: each
// count is binomial with its run's wells and observed proportion, so it is the product over runs
// of proportion^wells.
double saturation_chance(const allele_result &allele, const std::vector<run_result> &runs) {
    double log_chance = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const double wells = runs[r].wells;
        log_chance += wells * std::log(allele.seen[r] / wells);
    }
    return std::exp(log_chance);
}

void warn_near_saturation(const subject_result &result, std::vector<finding> &findings) {
    for (const allele_result &allele : result.alleles) {
        const double per_replicate = saturation_chance(allele, result.runs);
        if (per_replicate <= 0) {
            continue;
        }
        const double any = -std::expm1(result.replicates * std::log1p(-per_replicate));
        if (any > SATURATED_REPLICATE_WARN) {
            std::int64_t missing = 0;
            std::int64_t wells = 0;
            for (std::size_t r = 0; r < result.runs.size(); ++r) {
                missing += result.runs[r].wells - allele.seen[r];
                wells += result.runs[r].wells;
            }
            findings.push_back(
                make_finding(finding_cause::near_saturation, allele.size,
                             {static_cast<double>(missing), static_cast<double>(wells), any}));
        }
    }
}

std::optional<interval> symmetric_interval(const std::optional<double> &estimate,
                                           const std::optional<double> &se, double z) {
    if (!estimate || !se || !(*se > 0)) {
        return std::nullopt;
    }
    const double half = z * *se;
    return interval::of(*estimate - half, *estimate + half);
}

// The point estimates the results are centred on: the likelihood solve's, or the classic
// solver's. An estimate the source does not give is empty.
struct centres {
    std::vector<std::optional<double>> rates; // per kept allele of the classic analysis
    std::optional<double> total;
    std::optional<double> fraction;
};

centres classic_centres(const classic::bootstrap_analysis &bootstrap,
                        const subject_result &result) {
    centres c;
    // The mutants' rates over all rates, summed here rather than taken as the classic engine's
    // one minus the progenitors' share: without a mutant that difference of near-equal numbers
    // leaves a residue of +-1e-16 where the fraction is exactly 0.
    double mutant_rates = 0;
    double all_rates = 0;
    for (std::size_t a = 0; a < bootstrap.allele_size.size(); ++a) {
        c.rates.emplace_back(bootstrap.rate[a]);
        all_rates += bootstrap.rate[a];
        if (!result.alleles[a].progenitor) {
            mutant_rates += bootstrap.rate[a];
        }
    }
    c.total = bootstrap.total_rate;
    c.fraction = mutant_rates / all_rates;
    return c;
}

centres likelihood_centres(const inference::likelihood_results &likelihood,
                           const subject_result &result) {
    centres c;
    for (const allele_result &allele : result.alleles) {
        std::optional<double> rate;
        for (const inference::allele_likelihood &a : likelihood.alleles) {
            if (a.size == allele.size) {
                rate = a.rate.estimate;
            }
        }
        c.rates.push_back(rate);
    }
    c.total = likelihood.total_rate.estimate;
    c.fraction = likelihood.mutant_fraction.estimate;
    return c;
}

// A centre that is given and finite, or empty with a warning where it is given but not finite.
std::optional<double> finite_centre(checker &check, const std::optional<double> &value,
                                    const std::string &name) {
    return value ? check.finite(*value, name) : std::nullopt;
}

} // namespace

fraction_profile_sample sample_profile(const data_set &data,
                                       const inference::likelihood_results &likelihood) {
    fraction_profile_sample sample;
    // At an edge of [0, 1] the interval's far end solves for the exact bound of a count of 0
    // instead of the chi-square quantile.
    const auto &estimate = likelihood.mutant_fraction.estimate;
    const bool at_edge = estimate && (*estimate == 0 || *estimate == 1);
    const double threshold = likelihood.critical.for_estimate(at_edge);
    for (const inference::profile_point &p :
         inference::sample_fraction_profile(data, likelihood, PROFILE_REACH * threshold)) {
        sample.points.emplace_back(p.fraction, p.deviance);
    }
    if (at_edge) {
        sample.threshold = threshold;
    }
    return sample;
}

void attach_likelihood(subject_result &result, inference::likelihood_results likelihood) {
    // The likelihood analysis lists the alleles seen and the progenitors; the classic analysis
    // keeps the same sizes (never-seen mutants are pooled by one, dropped by the other).
    for (allele_result &allele : result.alleles) {
        for (const inference::allele_likelihood &a : likelihood.alleles) {
            if (a.size == allele.size) {
                allele.likelihood = a;
            }
        }
    }
    result.likelihood = std::move(likelihood);
}

subject_result summarise_subject(const data_set &data, const classic::bootstrap_analysis &bootstrap,
                                 std::int32_t seed, int replicates, double level,
                                 const inference::likelihood_results *likelihood) {
    subject_result result;
    result.subject = data.subject;
    result.seed = seed;
    result.replicates = replicates;
    result.bootstrap_level = level;
    const double z = classic::multiplier(level);
    result.progenitors.push_back(data.progenitor[0]);
    if (data.progenitor[1] != data.progenitor[0]) {
        result.progenitors.push_back(data.progenitor[1]);
    }
    for (std::size_t r = 0; r < data.ge.size(); ++r) {
        result.total_wells += data.wells[r];
        result.ge_screened += data.ge[r] * data.wells[r];
    }
    for (std::size_t a = 0; a < data.allele_size.size(); ++a) {
        const std::int32_t size = data.allele_size[a];
        if (!is_progenitor(data, size)) {
            for (const std::int32_t seen : data.seen_count[a]) {
                result.mutant_observations += seen;
            }
        }
    }
    std::vector<finding> &findings = result.findings;
    checker check{findings};

    for (std::size_t r = 0; r < data.ge.size(); ++r) {
        result.runs.push_back({data.ge[r], data.wells[r], std::nullopt});
    }
    for (std::size_t a = 0; a < bootstrap.allele_size.size(); ++a) {
        allele_result allele;
        allele.size = bootstrap.allele_size[a];
        allele.progenitor = is_progenitor(data, allele.size);
        allele.seen = bootstrap.seen[a];
        result.alleles.push_back(std::move(allele));
    }
    for (const std::int32_t size : data.allele_size) {
        if (std::find(bootstrap.allele_size.begin(), bootstrap.allele_size.end(), size) ==
            bootstrap.allele_size.end()) {
            result.dropped_alleles.push_back(size);
        }
    }

    const centres centre =
        likelihood ? likelihood_centres(*likelihood, result) : classic_centres(bootstrap, result);
    // An allele seen in every well of every run has a likelihood that keeps rising with its rate:
    // the number the search stops at is no estimate, and every figure built on the total rate
    // inherits it.
    bool saturated = false;
    for (std::size_t a = 0; a < result.alleles.size(); ++a) {
        allele_result &allele = result.alleles[a];
        if (seen_in_every_well(allele.seen, data.wells)) {
            saturated = true;
            findings.push_back(make_finding(finding_cause::saturated_allele, allele.size));
        } else {
            allele.rate = finite_centre(check, centre.rates[a],
                                        "the rate of allele " + std::to_string(allele.size));
        }
    }
    if (saturated) {
        return result;
    }
    warn_near_saturation(result, findings);

    // 1/d0 and d0.
    const double s = bootstrap.total_rate_bootstrap_se;
    result.total_rate.estimate = finite_centre(check, centre.total, "1/d0");
    result.total_rate.bootstrap_se = check.finite(s, "the bootstrap SE of 1/d0");
    result.total_rate.bootstrap_interval =
        symmetric_interval(result.total_rate.estimate, result.total_rate.bootstrap_se, z);
    if (result.total_rate.bootstrap_se && !(*result.total_rate.bootstrap_se > 0)) {
        findings.push_back(make_finding(finding_cause::total_rate_no_spread));
    }
    const double t = result.total_rate.estimate.value_or(0);
    if (result.total_rate.estimate) {
        result.d0.estimate = check.finite(1 / t, "d0");
        for (run_result &run : result.runs) {
            run.estimated_ge = check.finite(run.ge * t, "an estimated ge");
        }
    }
    if (result.total_rate.estimate && result.total_rate.bootstrap_se) {
        // The delta method carries the SE of t to 1/t.
        result.d0.bootstrap_se = check.finite(s / (t * t), "the bootstrap SE of d0");
    }
    if (const auto &rate_interval = result.total_rate.bootstrap_interval) {
        interval d0_interval;
        d0_interval.lower =
            finite_end(check, 1 / rate_interval->upper.extended(), "the lower end of d0");
        if (rate_interval->lower.extended() > 0) {
            d0_interval.upper =
                finite_end(check, 1 / rate_interval->lower.extended(), "the upper end of d0");
        } else {
            findings.push_back(make_finding(finding_cause::d0_no_upper_end, 0, {level}));
        }
        result.d0.bootstrap_interval = d0_interval;
    }

    // The mutant fraction.
    mutant_fraction_result &mf = result.mutant_fraction;
    mf.estimate = finite_centre(check, centre.fraction, "the mutant fraction");
    mf.asin = mf.estimate
                  ? check.finite(std::asin(*mf.estimate), "the arcsine of the mutant fraction")
                  : std::nullopt;
    mf.asin_bootstrap_se = check.finite(bootstrap.fraction_asin_bootstrap_se,
                                        "the bootstrap SE of the mutant fraction");
    mf.asin_bootstrap_interval = symmetric_interval(mf.asin, mf.asin_bootstrap_se, z);
    const bool any_mutant = std::any_of(result.alleles.begin(), result.alleles.end(),
                                        [](const allele_result &a) { return !a.progenitor; });
    if (!any_mutant) {
        // Every replicate has no mutant either: the bootstrap SE is 0 or a rounding residue.
        mf.asin_bootstrap_se.reset();
        mf.asin_bootstrap_interval.reset();
        findings.push_back(make_finding(finding_cause::no_mutant));
    } else if (mf.asin_bootstrap_se && !(*mf.asin_bootstrap_se > 0)) {
        findings.push_back(make_finding(finding_cause::fraction_no_spread));
    }
    if (mf.asin_bootstrap_interval) {
        mf.bootstrap_interval =
            interval::of(classic::fraction_end(mf.asin_bootstrap_interval->lower.extended()),
                         classic::fraction_end(mf.asin_bootstrap_interval->upper.extended()));
    }
    return result;
}

} // namespace mutfreq
