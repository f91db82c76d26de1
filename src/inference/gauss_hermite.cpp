#include "inference/gauss_hermite.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mutfreq::inference {
namespace {

// Newton's method converges quadratically from the first guesses; the cap only ends a loop
// that rounding keeps from settling.
constexpr int MAX_NEWTON_STEPS = 100;
constexpr double NODE_TOLERANCE = 1e-15;

// The orthonormal Hermite polynomial p_n at x and p_n'(x) = sqrt(2 n) p_{n-1}(x).
void orthonormal_hermite(int n, double x, double &p, double &derivative) {
    double p1 = 1 / std::sqrt(std::sqrt(std::numbers::pi));
    double p2 = 0;
    for (int j = 1; j <= n; ++j) {
        const double p3 = p2;
        p2 = p1;
        p1 = x * std::sqrt(2.0 / j) * p2 - std::sqrt((j - 1.0) / j) * p3;
    }
    p = p1;
    derivative = std::sqrt(2.0 * n) * p2;
}

} // namespace

gauss_hermite_rule gauss_hermite(int n) {
    gauss_hermite_rule rule;
    rule.nodes.assign(static_cast<std::size_t>(n), 0.0);
    rule.weights.assign(static_cast<std::size_t>(n), 0.0);
    const int half = (n + 1) / 2;
    double z = 0;
    for (int i = 0; i < half; ++i) {
        // First guesses of the largest roots, each from the ones before it.
        if (i == 0) {
            z = std::sqrt(2.0 * n + 1) - 1.85575 * std::pow(2.0 * n + 1, -0.16667);
        } else if (i == 1) {
            z -= 1.14 * std::pow(static_cast<double>(n), 0.426) / z;
        } else if (i == 2) {
            z = 1.86 * z - 0.86 * rule.nodes[0];
        } else if (i == 3) {
            z = 1.91 * z - 0.91 * rule.nodes[1];
        } else {
            z = 2.0 * z - rule.nodes[static_cast<std::size_t>(i - 2)];
        }
        double p = 0, derivative = 0;
        for (int step = 0; step < MAX_NEWTON_STEPS; ++step) {
            orthonormal_hermite(n, z, p, derivative);
            const double previous = z;
            z = previous - p / derivative;
            if (std::fabs(z - previous) <= NODE_TOLERANCE * std::max(1.0, std::fabs(z))) {
                break;
            }
        }
        orthonormal_hermite(n, z, p, derivative);
        // Kept largest first here; sorted below.
        rule.nodes[static_cast<std::size_t>(i)] = z;
        rule.weights[static_cast<std::size_t>(i)] = 2 / (derivative * derivative);
    }
    // The roots are symmetric: the largest half found, the rest mirrored, then increasing.
    std::vector<double> x(static_cast<std::size_t>(n)), w(static_cast<std::size_t>(n));
    for (int i = 0; i < half; ++i) {
        const auto k = static_cast<std::size_t>(i);
        x[static_cast<std::size_t>(n - 1 - i)] = rule.nodes[k];
        w[static_cast<std::size_t>(n - 1 - i)] = rule.weights[k];
        x[k] = -rule.nodes[k];
        w[k] = rule.weights[k];
    }
    if (n % 2 == 1) {
        x[static_cast<std::size_t>(n / 2)] = 0;
    }
    rule.nodes = std::move(x);
    rule.weights = std::move(w);
    return rule;
}

} // namespace mutfreq::inference
