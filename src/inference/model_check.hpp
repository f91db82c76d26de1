// Goodness of fit of the single-hit model for one allele across runs.
//
// The deviance compares the fitted single-hit model (one rate for all runs, seen fraction
// 1 - e^(-rate g_k) in run k) with the saturated binomial model (a free seen fraction s_k / n_k per
// run):
//   dev = 2 sum_k [ s_k log(phat_k / p_k) + (n_k - s_k) log((1 - phat_k) / (1 - p_k)) ],
// with 0 log 0 = 0, referred to the chi-square distribution with runs - 1 degrees of freedom (the
// likelihood-ratio test of nested models, Wilks 1938; for binomial deviances McCullagh & Nelder
// 1989, Generalized Linear Models, 2nd ed., sec. 4.4). With one run there is nothing to test.
#pragma once

#include <cstdint>
#include <span>

#include "inference/single_hit.hpp"

namespace mutfreq::inference {

struct goodness_of_fit {
    double deviance = 0;
    int df = 0;
    double p = 1;          // upper chi-square tail of the deviance; 1 when not testable
    bool testable = false; // false with a single run
};

// rate: the allele's ML rate (+infinity for a saturated allele, whose fit is exact).
goodness_of_fit allele_goodness_of_fit(std::span<const double> g, const allele_wells &allele,
                                       double rate);

} // namespace mutfreq::inference
