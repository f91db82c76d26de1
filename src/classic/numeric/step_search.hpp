// Bracketing step search driven by reverse communication.
//
// Solves f(x) = 0 for x in [bound_lo, bound_hi] from a start estimate, for a function it never
// calls itself. It evaluates f at both bounds to learn whether f rises or falls, steps out from the
// estimate towards the zero with a step that doubles each time until f changes sign, and then hands
// the bracket to the enclosing zero finder, passing every later call through to it.
//
// The caller sets the four parameters of its step_search_state, then:
//   status = solver_status::start; est = start; rc_step_search(ss, status, est, 0.0);
//   while (status == solver_status::evaluate) rc_step_search(ss, status, est, f(est));
// status on return (interval_zero.hpp): evaluate = evaluate f at est and call again; solved = est
// is the zero; no_zero = no sign change was found (est holds the bound that was reached, or the
// zero finder's last abscissa).
//
// The state of a search, the zero finder's part included, lives in a step_search_state that the
// caller owns and passes to every call: a start abandons any search in progress in that state;
// searches in different states are independent. A value-initialised state has no search in
// progress. A start outside the bounds, a status other than start or evaluate, or a value delivered
// to a state with no search in progress raises analysis_error.
#pragma once

#include <cstdint>

#include "classic/numeric/interval_zero.hpp"

namespace mutfreq {

struct step_search_state {
    // Search parameters, written by the caller before every start.
    double bound_lo; // lower bound of the search
    double bound_hi; // upper bound of the search
    double step_abs; // smallest first step
    double step_rel; // first step relative to the magnitude of the start estimate

    std::int32_t search_state; // which value the next call delivers: 1..6, 0 before a start
    double est_saved;          // the start estimate
    double f_at_lo;            // f(bound_lo)
    bool increasing;           // f(bound_lo) < f(bound_hi)
    double step;               // current step length
    double bracket_lo;         // the last two points of the outward search
    double bracket_hi;
    zero_finder_state zero_finder; // runs the search once a bracket is found
};

void rc_step_search(step_search_state &ss, solver_status &status, double &est, double fx);

} // namespace mutfreq
