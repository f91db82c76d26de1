// Standard normal distribution function.
//
// W. J. Cody, "Rational Chebyshev approximations for the error function", Math. Comp. 23 (1969):
// a rational function of x^2 for |x| <= 0.66291, a rational function of |x| times the Gaussian
// factor up to |x| <= 5.656854248 (just below sqrt(32)), and an asymptotic rational function of
// 1/x^2 times the Gaussian factor in the far tails. Relative accuracy about 1e-12 wherever the
// result is not subnormal.
//
// Writes lower = P(Z <= x) and upper = P(Z > x). The smaller tail is always the one computed
// directly. Results below the smallest positive double are set to 0; a NaN x gives NaN for both.
#pragma once

namespace mutfreq {

void normal_cdf(double x, double &lower, double &upper);

} // namespace mutfreq
