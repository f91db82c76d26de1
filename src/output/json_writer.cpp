// The JSON format: an array with one object per subject. The member names are a stable interface
// for scripts; a missing figure is null and the subject's warnings say why.
//
// The likelihood analysis adds (at the level `level` of the subject): `likelihood_interval`
// [lower, upper] in `total_rate`, `d0`, `mutant_fraction` (a fraction; with its own
// `likelihood_estimate`, which exists where the classic one does not, e.g. 0 with a saturated
// progenitor) and each run (its estimated ge); `rate_likelihood_interval` and `gof` {`deviance`,
// `df`, `p`} in each allele (a fit that cannot be tested, with one run, has df 0 and null deviance
// and p); `unseen_mutants` {`sizes`, `rate_likelihood_interval`}: the pool of mutant sizes never
// seen. An end the likelihood does not bound is null, and so is one that could not be computed (the
// subject's warnings name it).
//
// The runs, the alleles, the mutant fraction and the per-subject figures are written from their
// declarations (analysis/subject_figures.hpp): a row's object holds its present fields in list
// order.
#include <cmath>
#include <nlohmann/json.hpp>

#include "analysis/subject_figures.hpp"
#include "output/field_views.hpp"
#include "output/spectrum_writers.hpp"
#include "output/well_check_format.hpp"
#include "output/writers.hpp"

namespace mutfreq {
namespace {

// Members in the order written, so that the output reads like the text format.
using json = nlohmann::ordered_json;

json number(const std::optional<double> &value) {
    return value ? json(*value) : json(nullptr);
}

// [lower, upper]; an end that is not a number (unbounded, or not known: the subject's warnings
// say which) is null.
json pair(const interval &range) {
    return json::array({number(range.lower.number()), number(range.upper.number())});
}

// A declared figure (analysis/subject_figures.hpp): its estimate, bootstrap SE and bootstrap
// interval (null where there is none), then its other intervals by method.
json figure_object(const figure &value) {
    json object = json::object();
    object["estimate"] = number(value.estimate);
    object["bootstrap_se"] = number(value.bootstrap_se);
    const figure_interval *bootstrap = value.by(interval_method::bootstrap);
    object["bootstrap_interval"] = bootstrap ? pair(bootstrap->range) : json(nullptr);
    for (const figure_interval &i : value.intervals) {
        if (i.method != interval_method::bootstrap) {
            object[std::string(method_name(i.method)) + "_interval"] = pair(i.range);
        }
    }
    return object;
}

json excess(const inference::excess_test &test) {
    return json{{"wells", test.wells},
                {"observed", test.observed},
                {"expected", test.expected},
                {"p", test.p}};
}

// The per-well checks: blank wells with the contamination rate and its exact interval; per run
// and over all runs the wells with both progenitors (null for one progenitor size) and with a
// mutant among more than one other allele, each against its expectation with the one-sided p.
json well_check_object(const well_check_summary &summary) {
    const inference::well_check_results &r = summary.results;
    json checks = json::object();
    checks["blank_wells"] =
        json{{"wells", r.blanks.blank_wells},
             {"with_allele", r.blanks.with_allele},
             {"samples_with_allele", summary.positive_blanks},
             {"contamination_rate", number(r.blanks.rate)},
             {"interval", json::array({number(r.blanks.lower), number(r.blanks.upper)})},
             {"level", summary.level}};
    json runs = json::array();
    for (std::size_t run = 0; run < r.pairs.size(); ++run) {
        runs.push_back(json{{"run", summary.runs[run]},
                            {"both_progenitors", r.pair_testable ? excess(r.pairs[run]) : json()},
                            {"crowded_mutants", excess(r.crowded_mutants[run])}});
    }
    checks["runs"] = runs;
    checks["all_runs"] =
        json{{"both_progenitors", r.pair_testable ? excess(r.pairs_total) : json()},
             {"crowded_mutants", excess(r.crowded_mutants_total)}};
    checks["allele_limit"] = inference::MAX_WELL_ALLELES;
    checks["wells_over_allele_limit"] = summary.crowded_samples;
    checks["warnings"] = well_check_warnings(summary);
    return checks;
}

json subject_object(const subject_result &result) {
    json object = json::object();
    object["subject"] = result.subject;
    object["seed"] = result.seed;
    object["replicates"] = result.replicates;
    if (const auto &likelihood = result.likelihood) {
        object["level"] = likelihood->level;
    }
    object["runs"] = rows_array(run_fields(), result, result.runs);
    object["alleles"] = rows_array(allele_fields(), result, result.alleles);
    object["dropped_alleles"] = result.dropped_alleles;
    for (const subject_field &field : subject_fields()) {
        object[field.name] = figure_object(read(field, result));
    }
    object["mutant_fraction"] = row_object(mutant_fraction_fields(), result, result, 0);
    if (const auto &likelihood = result.likelihood) {
        json unseen = json::object();
        unseen["sizes"] = likelihood->unseen.sizes;
        unseen["rate_likelihood_interval"] = pair(likelihood->unseen.rate_likelihood_interval);
        object["unseen_mutants"] = unseen;
    }
    if (result.spectrum) {
        object["spectrum"] = spectrum_json(*result.spectrum);
    }
    object["warnings"] = finding_texts(result.findings);
    if (const auto &checks = result.well_checks) {
        object["well_checks"] = well_check_object(*checks);
    }
    object["progenitors"] = result.progenitors;
    object["total_wells"] = result.total_wells;
    object["ge_screened"] = result.ge_screened;
    object["mutant_observations"] = result.mutant_observations;
    return object;
}

} // namespace

std::string format_json_part(const subject_result &result, bool first) {
    // One subject per line: the array stays valid JSON and a line-based tool can still pick out a
    // subject.
    return (first ? "\n" : ",\n") +
           subject_object(result).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string format_json(const std::vector<subject_result> &results) {
    std::string text = JSON_HEAD;
    for (std::size_t i = 0; i < results.size(); ++i) {
        text += format_json_part(results[i], i == 0);
    }
    return text + JSON_TAIL;
}

} // namespace mutfreq
