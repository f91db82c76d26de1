// Enclosing zero finder driven by reverse communication.
//
// Finds a zero of a continuous f inside a bracket [lower, upper] at whose ends f has no common
// strict sign, by the enclosing method of Alefeld, Potra and Shi (ACM TOMS 748, 1995): one secant
// step, then iterations of two interpolation steps (Newton steps on the interpolating quadratic, or
// inverse cubic interpolation), a double-length secant step and, when the bracket has not at least
// halved, a bisection step. Every trial point is safeguarded to lie inside the bracket.
//
// The caller holds the loop and evaluates f:
//   status = 0; rc_interval_zf(status, x, 0.0, lower, upper);
//   while (status == 1) rc_interval_zf(status, x, f(x));
// status on return: 1 = evaluate f at x and call again; 0 = x is the zero; -1 = no sign change, or
// a function value (or abscissa) that is not a number ended the solve with x at the last abscissa.
//
// The state lives in file-private variables: one solve at a time, not reentrant; a start abandons
// any solve in progress.
#pragma once

#include <cstdint>

namespace mutfreq {

// lower and upper are read only on a start (status 0); fx only when status is 1.
void rc_interval_zf(std::int32_t &status, double &x, double fx, double lower = 0.0,
                    double upper = 0.0);

} // namespace mutfreq
