// The classic engine as a service to the command line, the plan, the report and their tests: the
// one header outside src/classic/ that reaches it, in their terms (rate, total rate, mutant
// fraction) rather than the engine's (lambda, mf, slots OBSERVED and REPLICATE).
//
// The classic analysis is the rate estimate of every allele of the trimmed data set and the
// nonparametric bootstrap of its counts (classic/engine/analysis.hpp); its intervals are the
// normal ones, estimate -+ z SE, the mutant fraction's on the arcsine scale, asin(fraction) -+ z
// SE, taken back with sin after clamping to [0, pi/2]. Every function is thread-safe; a data set
// the engine refuses raises analysis_error (support/analysis_error.hpp) as the engine does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/data_set.hpp"
#include "support/interval.hpp"

namespace mutfreq::classic {

// The classic analysis of one data set: its figures from the entered data, their bootstrap
// standard errors, and the classic text report where it was asked for.
struct bootstrap_analysis {
    std::vector<std::int32_t> allele_size; // the kept alleles (seen somewhere, or a progenitor)
    count_table seen;                      // seen[allele][run] of the kept alleles
    std::vector<double> rate;              // each kept allele's rate, per doubled genome equivalent
    std::vector<double> rate_bootstrap_se;
    double total_rate = 0; // 1/d0, the sum of the rates
    double total_rate_bootstrap_se = 0;
    double fraction_asin = 0; // asin of the classic mutant fraction
    double fraction_asin_bootstrap_se = 0;
    // The progress lines and the readable report the classic program prints for this data set;
    // empty unless asked for.
    std::string report;
};

// The analysis with `replicates` bootstrap replicates from `seed` (the value the classic program
// takes from its processor clock), with the classic report when `with_report`.
bootstrap_analysis analyse(const data_set &data, std::int32_t seed, int replicates,
                           bool with_report);

// The normal multiplier of the bootstrap intervals at `level`: the classic program's 1.959964 at
// DEFAULT_LEVEL, so that the 95% intervals are the ones it prints, and the normal quantile of
// (1 + level) / 2 (Boost.Math) at any other level.
double multiplier(double level);

// An end of the interval of the mutant fraction from its end on the arcsine scale.
double fraction_end(double asin_end);

// The classic interval of the mutant fraction, asin(fraction) -+ z SE taken back to fractions,
// with both ends numbers; nothing where no mutant allele is seen (every replicate would be 0),
// where the engine refuses the data set, gives no number, or where the SE is 0.
std::optional<interval> fraction_interval(const data_set &data, std::int32_t seed, int replicates,
                                          double z);

// The standard normal distribution function of the classic program (W. J. Cody's rational
// approximations, classic/numeric/normal_cdf.hpp): lower = P(Z <= x), upper = P(Z > x).
void normal_cdf(double x, double &lower, double &upper);

} // namespace mutfreq::classic
