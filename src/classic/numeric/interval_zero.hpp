// Enclosing zero finder driven by reverse communication.
//
// Finds a zero of a continuous f inside a bracket [lower, upper] at whose ends f has no common
// strict sign, by the enclosing method of Alefeld, Potra and Shi (ACM TOMS 748, 1995): one secant
// step, then iterations of two interpolation steps (Newton steps on the interpolating quadratic, or
// inverse cubic interpolation), a double-length secant step and, when the bracket has not at least
// halved, a bisection step. Every trial point is safeguarded to lie inside the bracket.
//
// The caller holds the loop and evaluates f:
//   status = solver_status::start; rc_interval_zf(zf, status, x, 0.0, lower, upper);
//   while (status == solver_status::evaluate) rc_interval_zf(zf, status, x, f(x));
// status on return: evaluate = evaluate f at x and call again; solved = x is the zero; no_zero =
// no sign change, or a function value (or abscissa) that is not a number ended the solve with x at
// the last abscissa.
//
// The state of a solve lives in a zero_finder_state that the caller owns and passes to every call:
// a start abandons any solve in progress in that state; solves in different states are independent
// (so several threads may solve at once, each in its own). A value-initialised state has no solve
// in progress. A call with a status other than start or evaluate, or one that delivers a value to a
// state with no solve in progress, raises analysis_error (its message gives the status's number).
#pragma once

#include <cstdint>

namespace mutfreq {

// The status a reverse-communication solver (this zero finder and the step search over it) is
// called with and returns, as GSL's solvers name theirs. In: start a solve, or evaluate (the value
// asked for is delivered). Out: evaluate (f is wanted at the abscissa), solved or no_zero. The
// numbers are those of the published method's integer status where it has one (1, -1), and appear
// only in the message of a misuse.
enum class solver_status : std::int32_t {
    start = 0,
    evaluate = 1,
    solved = 2,
    no_zero = -1,
};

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

// lower and upper are read only on a start; fx only when status is evaluate.
void rc_interval_zf(zero_finder_state &zf, solver_status &status, double &x, double fx,
                    double lower = 0.0, double upper = 0.0);

} // namespace mutfreq
