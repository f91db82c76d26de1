/*
 * Carries one analysis from a data set to a finished record in a fixed order: validate and trim,
 * estimate from the entered data, then bootstrap. The record holds the results, while the
 * workspace carries the generator and the solver state from step to step. A caller that runs the
 * steps itself must therefore pass the same pair to both estimate_observed and bootstrap_record.
 */
#include "classic/engine/analysis.hpp"

#include "classic/bootstrap/bootstrap.hpp"
#include "classic/engine/trim.hpp"
#include "classic/estimate/summary.hpp"
#include "support/analysis_error.hpp"

namespace mutfreq {

analysis_workspace make_analysis_workspace(std::int32_t seed) {
    analysis_workspace work;
    seed_uniform(work.generator, seed);
    return work;
}

analysis_record prepare_analysis(const data_set &data, int replicates) {
    // Validation comes first because trimming indexes the counts by allele and run without
    // checking bounds.
    if (const auto problem = validate_data_set(data)) {
        // The message goes through "%s", so a percent sign in it stays plain text.
        raise_analysis_error(1, "error: %s\n", "%s", problem->message.c_str());
    }
    // The replicates divide the bootstrap moments, so 0 must not get past here.
    if (replicates < 1) {
        raise_analysis_error(
            1, "error: the number of bootstrap replicates must be at least 1, not %d\n",
            "the number of bootstrap replicates must be at least 1, not %d", replicates);
    }
    analysis_record record = trimmed_record(data);
    record.bootstrap_replicates = replicates;
    return record;
}

void estimate_observed(analysis_record &record, analysis_workspace &work) {
    compute_estimates(record, work.rates, OBSERVED);
}

void bootstrap_record(analysis_record &record, analysis_workspace &work) {
    // The resampling takes its probabilities from seen_prob, so the table is built before the
    // first draw.
    build_seen_prob(record);
    run_bootstrap(record, work.rates, work.cells, work.generator);
}

std::vector<int> saturated_alleles(const analysis_record &record) {
    std::vector<int> saturated;
    for (int a = 0; a < record.n_alleles; ++a) {
        if (seen_in_every_well(record.seen_count[a], record.wells)) {
            saturated.push_back(a);
        }
    }
    return saturated;
}

analysis_record analyse_data_set(const data_set &data, std::int32_t seed, int replicates) {
    analysis_record record = prepare_analysis(data, replicates);
    analysis_workspace work = make_analysis_workspace(seed);
    estimate_observed(record, work);
    bootstrap_record(record, work);
    return record;
}

} // namespace mutfreq
