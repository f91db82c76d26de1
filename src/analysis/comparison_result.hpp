// The result of `mutfreq compare` on subjects of table files, made once for every view: the
// likelihood-ratio test that the subjects' shares are equal and the test of every pair
// (inference/fraction_comparison.hpp), and, where a level was given, each subject's share and each
// pair's ratio and difference as figures (results/figure.hpp) with their profile-likelihood
// intervals at that level.
//
// Its table view (results/result_table.hpp), the one declaration of the columns that the TSV and
// CSV writers render cell for cell:
//
//   comparisons  one row per test: first the row `all` (every subject; `first` and `second` empty,
//                the pair-only columns NA), then one row per pair in the order (1,2), (1,3), ...,
//                (2,3), ... The p-value columns hold the calibrated p-values where the comparison
//                was calibrated; after the older columns: the Monte Carlo SE of each, the number of
//                draws, the chi-square (normal) p-values, the calibrated p-values with every tied
//                draw counted above the statistic, the level and the subjects' shares with their
//                intervals, the ratio and the difference with theirs, and whether each p-value is
//                an upper bound (`upper`) or not (`none`).
//   fractions    with a level: subject, estimate, lower, upper, bound_only (yes where the share is
//                not estimable and its interval is the one-sided bound [0, upper]).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inference/fraction_comparison.hpp"
#include "results/figure.hpp"
#include "results/result_table.hpp"

namespace mutfreq {

// A pair's ratio first / second and difference first - second of the shares.
struct pair_contrasts {
    figure ratio;
    figure difference;
};

struct comparison_result {
    std::vector<std::string> subjects;
    // What was compared: "mutant fraction", or the spectrum's share (`compare --measure`); empty
    // for the mutant fraction where the outputs name nothing.
    std::string measure;
    inference::fraction_comparison test;
    // With a level (test.level): per subject, its share; per pair of test.pairs, its contrasts.
    std::vector<figure> shares;
    std::vector<bool> bound_only; // per subject: the share is not estimable, its interval a bound
    std::vector<pair_contrasts> contrasts;
};

// The result of `test` over `subjects` (their names, in the order compared).
comparison_result make_comparison_result(std::vector<std::string> subjects, std::string measure,
                                         inference::fraction_comparison test);

// The figures' likelihood interval: the one of every figure of the result.
const interval &likelihood_range(const figure &f);

// The tables above, "comparisons" and then, with a level, "fractions".
std::vector<result_table> comparison_tables(const comparison_result &result);

} // namespace mutfreq
