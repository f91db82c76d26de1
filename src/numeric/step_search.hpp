// Bracketing step search driven by reverse communication.
//
// Solves f(x) = 0 for x in [bound_lo, bound_hi] from a start estimate, for a function it never
// calls itself. It evaluates f at both bounds to learn whether f rises or falls, steps out from the
// estimate towards the zero with a step that doubles each time until f changes sign, and then hands
// the bracket to the enclosing zero finder, passing every later call through to it.
//
// The caller sets the four parameters, then:
//   status = 0; est = start; rc_step_search(status, est, 0.0);
//   while (status == 1) rc_step_search(status, est, f(est));
// status on return: 1 = evaluate f at est and call again; 0 = est is the zero; -1 = no sign change
// was found (est holds the bound that was reached, or the zero finder's last abscissa).
//
// The state lives in file-private variables: one search at a time, not reentrant; a start abandons
// any search in progress, including the zero finder's part of it.
#pragma once

#include <cstdint>

namespace mutfreq {

// Search parameters, written by the caller before every start.
inline double bound_lo = 0.0; // lower bound of the search
inline double bound_hi = 0.0; // upper bound of the search
inline double step_abs = 0.0; // smallest first step
inline double step_rel = 0.0; // first step relative to the magnitude of the start estimate

void rc_step_search(std::int32_t &status, double &est, double fx);

} // namespace mutfreq
