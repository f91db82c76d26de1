// Per-allele Poisson rate: moment start value, maximum-likelihood rate, and its variance.
//
// The moment estimate averages -ln(unseen fraction) / ge over runs. The maximum-likelihood rate is
// the zero of the score of the well likelihood, found by the bracketing step search on [0, 1e10];
// the variance is the inverse observed information -1/curvature at that rate (0 when the curvature
// is not negative).
#pragma once

#include <array>
#include <span>

#include "state/analysis_state.hpp"

namespace mutfreq {

double moment_estimate(std::span<const double> seen_row, std::span<const double> unseen_row);

double ml_estimate(std::span<const double> seen_row, std::span<const double> unseen_row,
                   double start);

// Fills lambda0, lambda and lambda_var of one slot for alleles 0 .. n_alleles - 1.
void estimate_allele_rates(const real_table &seen_table, const real_table &unseen_table,
                           std::array<double, TABLE_DIM> &lambda0,
                           std::array<double, TABLE_DIM> &lambda,
                           std::array<double, TABLE_DIM> &lambda_var);

} // namespace mutfreq
