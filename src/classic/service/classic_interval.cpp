/*
 * Runs the classic analysis on one data set and turns its arcsine estimate and bootstrap SE into
 * an interval of the fraction. Data without a seen mutant are turned away first, which spares the
 * cost of the bootstrap.
 */
#include "classic/service/classic_interval.hpp"

#include <algorithm>
#include <cmath>

#include "classic/engine/analysis.hpp"
#include "support/analysis_error.hpp"

namespace mutfreq::plan {

namespace {

bool any_mutant_seen(const data_set &data) {
    for (std::size_t i = 0; i < data.allele_size.size(); ++i) {
        if (!mutfreq::is_progenitor(data, data.allele_size[i]) &&
            std::any_of(data.seen_count[i].begin(), data.seen_count[i].end(),
                        [](std::int32_t seen) { return seen > 0; })) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<interval> classic_fraction_interval(const data_set &data, std::int32_t seed,
                                                  int replicates, double z) {
    if (!any_mutant_seen(data)) {
        return std::nullopt;
    }
    double m = 0;
    double u = 0;
    try {
        const analysis_record record = analyse_data_set(data, seed, replicates);
        m = record.mf_asin[OBSERVED];
        u = record.mf_asin_se[REPLICATE];
    } catch (const analysis_error &) {
        // A refused data set becomes a missing interval, so one such simulation does not end the
        // caller's run; exceptions of other types still pass through.
        return std::nullopt;
    }
    // The negated test also turns away a NaN.
    if (!(std::isfinite(m) && std::isfinite(u) && u > 0)) {
        return std::nullopt;
    }
    return interval::of(classic_fraction_end(m - z * u), classic_fraction_end(m + z * u));
}

} // namespace mutfreq::plan
