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
// The state of a solve lives in a zero_finder_state that the caller owns and passes to every call:
// a start abandons any solve in progress in that state; solves in different states are independent
// (so several threads may solve at once, each in its own). A value-initialised state has no solve
// in progress. A call that delivers a value with a status other than 1, or to a state with no solve
// in progress, raises analysis_error.
#pragma once

#include <cstdint>

namespace mutfreq {

struct zero_finder_state {
    std::int32_t interval_from; // step whose f value the next call delivers: 1..7, 0 before a start
    double a, b;                // the bracket, a < b
    double fa, fb;
    double c, fc;  // trial point last handed out and its value
    double d, fd;  // bracket end displaced by the latest update
    double e, fe;  // d and fd at the last save point
    double a0, b0; // bracket at the beginning of the iteration
    double width;  // b - a as last computed
    double tol;    // current tolerance
    std::int32_t iteration;
    double rel_eps; // relative term of the tolerance
    double abs_tol; // absolute term of the tolerance
};

// lower and upper are read only on a start (status 0); fx only when status is 1.
void rc_interval_zf(zero_finder_state &zf, std::int32_t &status, double &x, double fx,
                    double lower = 0.0, double upper = 0.0);

} // namespace mutfreq
