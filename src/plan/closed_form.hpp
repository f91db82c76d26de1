// What the single-hit model says about a design in closed form, before any simulation.
//
// An allele of rate r in a well of run k (g_k = 2 ge_k) is seen with probability
//   p = 1 - exp(-r g_k),
// independently across wells and alleles. Hence, with n_k wells in run k:
//   - expected seen wells of the allele in the run: n_k p;
//   - P(no mutant seen in any well): the mutants' copies pooled are Poisson with the mutants'
//     total rate R_m, so this is prod_k exp(-R_m g_k)^(n_k) = exp(-R_m sum_k n_k g_k);
//   - P(some allele seen in every well of some run), the case where that run carries no
//     information on the allele's rate: 1 - prod over alleles i and runs k of (1 - p_ik^(n_k)).
//
// Probabilities near 0 and 1 keep their relative precision: p from expm1, log p from log1p where p
// is near 1, p^n as exp(n log p), and the product of the complements as expm1 of a sum of log1p.
#pragma once

#include <vector>

#include "plan/design.hpp"

namespace mutfreq::plan {

struct closed_form {
    std::vector<std::vector<double>> seen_probability; // [allele][run]: p_ik
    std::vector<std::vector<double>> expected_seen;    // [allele][run]: n_k p_ik
    double no_mutant_seen = 0;
    double saturated_run = 0;
};

// The figures of a design and truth that check_plan_input accepts.
closed_form compute_closed_form(const plan_design &design, const plan_truth &truth);

} // namespace mutfreq::plan
