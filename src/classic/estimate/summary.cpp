#include "classic/estimate/summary.hpp"

#include <cmath>

#include "classic/engine/analysis_state.hpp"
#include "classic/estimate/rate_estimate.hpp"

namespace mutfreq {
namespace {

// A probability held within [prob_floor, 1 - prob_floor]; not a number becomes prob_floor.
double clamp_probability(double v, double floor) {
    double c = v;
    if (!(c > floor)) {
        c = floor;
    }
    if (!(c < 1 - floor)) {
        c = 1 - floor;
    }
    return c;
}

struct rate_sums {
    double total;    // sum of lambda over alleles, in allele order
    double variance; // sum of lambda_var over alleles, in allele order
};

rate_sums sum_rates(const analysis_record &st, int s) {
    rate_sums sums{0, 0};
    for (int j = 0; j < st.n_alleles; ++j) {
        sums.total += st.lambda[s][j];
        sums.variance += st.lambda_var[s][j];
    }
    return sums;
}

// Variance on the arcsine scale: var / (c (1 - c)), c the clamped probability.
double arcsine_variance(double probability, double variance, double floor) {
    const double c = clamp_probability(probability, floor);
    return variance / (c * (1 - c));
}

} // namespace

void allele_shares(analysis_record &st, int s) {
    const int alleles = st.n_alleles;
    const auto &lambda = st.lambda[s];
    const auto &var = st.lambda_var[s];
    const auto [total, total_var] = sum_rates(st, s);
    const double total4 = std::pow(total, 4);
    // d(l_k/S)/dl_k = (S - l_k)/S^2, d(l_k/S)/dl_j = -l_k/S^2 for j != k.
    for (int k = 0; k < alleles; ++k) {
        st.prop[s][k] = lambda[k] / total;
        st.prop_var[s][k] = (std::pow(total - lambda[k], 2.0) * var[k] +
                             std::pow(lambda[k], 2.0) * (total_var - var[k])) /
                            total4;
        st.prop_se[s][k] = std::sqrt(st.prop_var[s][k]);
    }
}

void mutant_fraction(analysis_record &st, int s) {
    const auto &lambda = st.lambda[s];
    const auto &var = st.lambda_var[s];
    const auto [total, total_var] = sum_rates(st, s);
    const int p1 = st.progenitor_index[0];
    const int p2 = st.progenitor_index[1];
    // A homozygous subject has one progenitor allele, subtracted once.
    double mutant = total - lambda[p1];
    double mutant_var = total_var - var[p1];
    double progenitor_var = var[p1];
    if (p2 != p1) {
        mutant -= lambda[p2];
        mutant_var -= var[p2];
        progenitor_var += var[p2];
    }
    st.mf[s] = mutant / total;
    // d(M/S)/d(mutant rate) = (S - M)/S^2, d(M/S)/d(progenitor rate) = -M/S^2.
    st.mf_var[s] =
        (std::pow(total - mutant, 2.0) * mutant_var + std::pow(mutant, 2.0) * progenitor_var) /
        std::pow(total, 4);
    st.mf_se[s] = std::sqrt(st.mf_var[s]);
}

void compute_estimates(analysis_record &st, rate_workspace &work, int slot) {
    const int s = slot == OBSERVED ? OBSERVED : REPLICATE;
    const bool observed = s == OBSERVED;
    // Rates first: the first solve sets prob_floor, which the clamps below read.
    estimate_allele_rates(st, work, s, observed ? st.seen : st.boot_seen,
                          observed ? st.unseen : st.boot_unseen, st.lambda0[s], st.lambda[s],
                          st.lambda_var[s]);
    const int alleles = st.n_alleles;
    for (int k = 0; k < alleles; ++k) {
        st.lambda_se[s][k] = std::sqrt(st.lambda_var[s][k]);
    }
    allele_shares(st, s);
    for (int k = 0; k < alleles; ++k) {
        st.prop_asin[s][k] = std::asin(st.prop[s][k]);
    }
    for (int k = 0; k < alleles; ++k) {
        st.prop_asin_var[s][k] = arcsine_variance(st.prop[s][k], st.prop_var[s][k], st.prob_floor);
    }
    for (int k = 0; k < alleles; ++k) {
        st.prop_asin_se[s][k] = std::sqrt(st.prop_asin_var[s][k]);
    }
    const auto [total, total_var] = sum_rates(st, s);
    st.total_lambda[s] = total;
    st.total_var[s] = total_var;
    st.total_se[s] = std::sqrt(total_var);
    mutant_fraction(st, s);
    st.mf_asin[s] = std::asin(st.mf[s]);
    st.mf_asin_var[s] = arcsine_variance(st.mf[s], st.mf_var[s], st.prob_floor);
    st.mf_asin_se[s] = std::sqrt(st.mf_asin_var[s]);
}

} // namespace mutfreq
