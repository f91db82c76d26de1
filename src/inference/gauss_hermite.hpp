// Gauss-Hermite quadrature: nodes x_k and weights w_k with
//     Int exp(-x^2) f(x) dx ~ sum_k w_k f(x_k),
// exact for polynomials f of degree up to 2n - 1 (Abramowitz & Stegun 1964, 25.4.46). The nodes
// are the roots of the Hermite polynomial H_n, found by Newton's method on the orthonormal
// recurrence from the asymptotic first guesses of Press et al. (2007, Numerical Recipes, 3rd ed.,
// section 4.6, gauher); w_k = 2 / p_n'(x_k)^2 for the orthonormal p_n.
#pragma once

#include <vector>

namespace mutfreq::inference {

struct gauss_hermite_rule {
    std::vector<double> nodes;   // increasing
    std::vector<double> weights; // for the weight function exp(-x^2)
};

// The rule of n >= 1 nodes.
gauss_hermite_rule gauss_hermite(int n);

} // namespace mutfreq::inference
