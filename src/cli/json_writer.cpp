// The JSON format: an array with one object per subject. The member names are a stable interface
// for scripts; a missing figure is null and the subject's warnings say why.
#include <nlohmann/json.hpp>

#include "cli/writers.hpp"

namespace mutfreq {
namespace {

// Members in the order written, so that the output reads like the text format.
using json = nlohmann::ordered_json;

json number(const std::optional<double> &value) {
    return value ? json(*value) : json(nullptr);
}

json pair(const std::optional<interval> &range) {
    if (!range) {
        return json(nullptr);
    }
    return json::array({number(range->lower), number(range->upper)});
}

json figure(const bootstrap_figure &value) {
    json object = json::object();
    object["estimate"] = number(value.estimate);
    object["bootstrap_se"] = number(value.bootstrap_se);
    object["bootstrap_interval"] = pair(value.bootstrap_interval);
    return object;
}

json subject_object(const subject_result &result) {
    json object = json::object();
    object["subject"] = result.subject;
    object["seed"] = result.seed;
    object["replicates"] = result.replicates;
    json runs = json::array();
    for (const run_result &run : result.runs) {
        json entry = json::object();
        entry["ge"] = run.ge;
        entry["wells"] = run.wells;
        entry["estimated_ge"] = number(run.estimated_ge);
        runs.push_back(entry);
    }
    object["runs"] = runs;
    json alleles = json::array();
    for (const allele_result &allele : result.alleles) {
        json entry = json::object();
        entry["size"] = allele.size;
        entry["progenitor"] = allele.progenitor;
        entry["seen"] = allele.seen;
        entry["rate"] = number(allele.rate);
        alleles.push_back(entry);
    }
    object["alleles"] = alleles;
    object["dropped_alleles"] = result.dropped_alleles;
    object["total_rate"] = figure(result.total_rate);
    object["d0"] = figure(result.d0);
    const mutant_fraction_result &mf = result.mutant_fraction;
    json fraction = json::object();
    fraction["estimate"] = number(mf.estimate);
    fraction["asin"] = number(mf.asin);
    fraction["asin_bootstrap_se"] = number(mf.asin_bootstrap_se);
    fraction["asin_bootstrap_interval"] = pair(mf.asin_bootstrap_interval);
    object["mutant_fraction"] = fraction;
    object["warnings"] = result.warnings;
    return object;
}

} // namespace

std::string format_json(const std::vector<subject_result> &results) {
    // One subject per line: the array stays valid JSON and a line-based tool can still pick out a
    // subject.
    std::string text = "[";
    for (std::size_t i = 0; i < results.size(); ++i) {
        text += i == 0 ? "\n" : ",\n";
        text += subject_object(results[i]).dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return text + "\n]\n";
}

} // namespace mutfreq
