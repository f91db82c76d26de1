// Likelihood-ratio comparison of the mutant fractions of several subjects.
//
// Each subject s has its own profile deviance D_s(phi) of the mutant fraction (profile.hpp). The
// subjects are independent, so the likelihood-ratio statistic for "all fractions equal" is
//   LR = min over a common phi of sum_s D_s(phi),
// referred to the chi-square distribution with k - 1 degrees of freedom (Wilks 1938). The minimum
// lies between the smallest and the largest of the subjects' estimates (outside it every D_s moves
// the same way); it is found by Brent's method (Brent 1973, Algorithms for Minimization without
// Derivatives, ch. 5; Boost.Math's brent_find_minima) on the log odds of phi.
//
// Every pair gets the two-sided test (its LR, chi-square with 1 degree of freedom) and the
// one-sided tests from the signed root r = sign(phi_1 - phi_2) sqrt(LR), which is asymptotically
// standard normal under equality (e.g. Barndorff-Nielsen & Cox 1994, Inference and Asymptotics,
// sec. 3.4): p(first greater) = P(Z >= r), p(first less) = P(Z <= r). Each family of pair p-values
// is adjusted by Holm's step-down method (Holm 1979, Scand. J. Statist. 6:65-70).
//
// Subjects in which no mutant was seen are compared like any other: their profile rises from 0.
// When no subject has a mutant seen the statistic is 0 and p = 1.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "state/data_set.hpp"

namespace mutfreq::inference {

struct pair_test {
    std::size_t first = 0; // indices into the subjects compared
    std::size_t second = 0;
    double statistic = 0;   // LR of the pair
    double signed_root = 0; // sign(first's estimate - second's) sqrt(statistic)
    double p_two_sided = 1;
    double p_first_greater = 0.5; // one-sided, alternative: first's fraction > second's
    double p_first_less = 0.5;
    double p_two_sided_holm = 1; // Holm-adjusted over all pairs, each family on its own
    double p_first_greater_holm = 1;
    double p_first_less_holm = 1;
};

struct fraction_comparison {
    // non-empty: a data set was refused (named by its index), fewer than 2, or a statistic could
    // not be computed (a deviance that is not a number, a minimum search that did not settle)
    std::string error;
    double statistic = 0; // LR for equality of all fractions
    int df = 0;
    double p = 1;
    std::optional<double> common_fraction; // the minimising common phi, where it exists
    std::vector<pair_test> pairs;          // (0,1), (0,2), ..., (1,2), ...
};

fraction_comparison compare_fractions(std::span<const data_set> subjects);

// Holm's step-down adjustment of a family of p-values, in the order given.
std::vector<double> holm_adjust(std::span<const double> p);

} // namespace mutfreq::inference
