// Checks shared by the tests of the zero finder and of the step search.
#pragma once

#include <cmath>

#include "classic/numeric/interval_zero.hpp"

namespace mutfreq::test {

// Equal, or both not a number.
inline bool same_double(double u, double v) {
    return (std::isnan(u) && std::isnan(v)) || u == v;
}

// The solvers' statuses under short names for the tables.
inline constexpr solver_status EVALUATE = solver_status::evaluate;
inline constexpr solver_status SOLVED = solver_status::solved;
inline constexpr solver_status NO_ZERO = solver_status::no_zero;

// The two terms of the zero finder's tolerance, formed as it forms them: the single-precision
// epsilon 1.1920929e-7 as 10^-7 times 1.1920929 (one ulp away from the literal), and 10^-100.
inline const double REL_EPS = std::pow(10.0, -7.0) * 1.1920929;
inline const double ABS_TOL = 1 / std::pow(10.0, 100.0);

// The tolerance the zero finder uses at a bracket end p: 2 (2 |p| rel_eps + abs_tol).
inline double tolerance_at(double p) {
    return 2 * (2 * std::fabs(p) * REL_EPS + ABS_TOL);
}

} // namespace mutfreq::test
