/*
 * Wraps the classic engine for callers that should not see its record layout. The analysis copies
 * the wanted slots of the record into plain fields, the interval function reduces the same record
 * to one interval or nothing, and the remaining functions give the multiplier, the
 * back-transformed end and the normal distribution. No state is kept between calls.
 */
#include "classic/service/classic_service.hpp"

#include <algorithm>
#include <cmath>

#include <boost/math/distributions/normal.hpp>

#include "classic/engine/analysis.hpp"
#include "classic/engine/classic_constants.hpp"
#include "classic/engine/classic_report.hpp"
#include "classic/numeric/normal_cdf.hpp"
#include "support/analysis_error.hpp"
#include "support/default_level.hpp"

namespace mutfreq::classic {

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

bootstrap_analysis analyse(const data_set &data, std::int32_t seed, int replicates,
                           bool with_report) {
    const analysis_record record = analyse_data_set(data, seed, replicates);
    bootstrap_analysis out;
    out.allele_size = record.allele_size;
    out.seen = record.seen_count;
    // Estimates come from the OBSERVED slot and their errors from the REPLICATE slot; filling both
    // vectors in one loop keeps them parallel, entry by entry.
    for (int a = 0; a < record.n_alleles; ++a) {
        out.rate.push_back(record.lambda[OBSERVED][a]);
        out.rate_bootstrap_se.push_back(record.lambda_se[REPLICATE][a]);
    }
    out.total_rate = record.total_lambda[OBSERVED];
    out.total_rate_bootstrap_se = record.total_se[REPLICATE];
    out.fraction_asin = record.mf_asin[OBSERVED];
    out.fraction_asin_bootstrap_se = record.mf_asin_se[REPLICATE];
    if (with_report) {
        out.report = format_bootstrap_opening(record.n_runs, record.n_alleles) + BOOTSTRAP_CLOSING +
                     format_report(record);
    }
    return out;
}

double multiplier(double level) {
    if (level == DEFAULT_LEVEL) {
        return CLASSIC_Z_975;
    }
    // What lies outside the level is split evenly between the two tails: level 0.90 asks for the
    // 0.95 quantile, about 1.645.
    return boost::math::quantile(boost::math::normal_distribution<double>(), (1 + level) / 2);
}

double fraction_end(double asin_end) {
    return classic_fraction_end(asin_end);
}

std::optional<interval> fraction_interval(const data_set &data, std::int32_t seed, int replicates,
                                          double z) {
    // Checked before the analysis, so that no replicates are drawn for data that cannot give an
    // interval with a width.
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
        return std::nullopt;
    }
    // Written as a negation so that a NaN, for which the comparisons are false, ends here as well.
    if (!(std::isfinite(m) && std::isfinite(u) && u > 0)) {
        return std::nullopt;
    }
    return interval::of(classic_fraction_end(m - z * u), classic_fraction_end(m + z * u));
}

// The call needs its namespace: inside classic, the bare name would find this function itself and
// recurse without end.
void normal_cdf(double x, double &lower, double &upper) {
    mutfreq::normal_cdf(x, lower, upper);
}

} // namespace mutfreq::classic
