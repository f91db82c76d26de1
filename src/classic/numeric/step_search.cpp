/*
 * Runs the search as a state machine: each call takes f at the point last asked for, then asks for
 * another point or ends the search. The two bounds come first, then the start estimate, whose sign
 * picks the direction of the outward steps, and at the end the zero finder takes over. What must
 * survive between calls is kept in the state object, so the caller has to pass the same one back
 * with f at the returned est.
 */
#include "classic/numeric/step_search.hpp"

#include <algorithm>
#include <cmath>

#include "classic/numeric/interval_zero.hpp"
#include "support/analysis_error.hpp"

namespace mutfreq {
namespace {

// The status must be start when the zero finder is called, or it would not take the bracket as a
// new problem. State 6 then routes the next value of f straight to it.
void hand_over(step_search_state &ss, solver_status &status, double &est) {
    status = solver_status::start;
    rc_interval_zf(ss.zero_finder, status, est, 0.0, ss.bracket_lo, ss.bracket_hi);
    ss.search_state = 6;
}

void ask(solver_status &status, double &est, double at) {
    status = solver_status::evaluate;
    est = at;
}

} // namespace

// The range test is written as a negation so that a NaN estimate, which fails both comparisons, is
// refused too.
void rc_step_search(step_search_state &ss, solver_status &status, double &est, double fx) {
    if (status == solver_status::start) {
        if (!(ss.bound_lo <= est && est <= ss.bound_hi)) {
            raise_analysis_error(1, "*est(%lf) is out of bound\n", "*est(%lf) is out of bound",
                                 est);
        }
        ss.est_saved = est;
        ss.search_state = 1;
        ask(status, est, ss.bound_lo);
        return;
    }
    if (status != solver_status::evaluate || ss.search_state < 1 || ss.search_state > 6) {
        raise_analysis_error(1, "illegal input of status: %d\n", "illegal input of status: %d",
                             static_cast<int>(status));
    }

    switch (ss.search_state) {
    case 1:
        ss.f_at_lo = fx;
        ss.search_state = 2;
        ask(status, est, ss.bound_hi);
        return;
    case 2: {
        ss.increasing = ss.f_at_lo < fx;
        // The bounds must enclose a zero of a monotone f; est keeps bound_hi otherwise.
        const bool no_zero = std::isnan(ss.f_at_lo) || std::isnan(fx) ||
                             (ss.increasing && (ss.f_at_lo > 0 || fx < 0)) ||
                             (!ss.increasing && (ss.f_at_lo < 0 || fx > 0));
        if (no_zero) {
            status = solver_status::no_zero;
            return;
        }
        // The larger of the two steps wins: with step_rel 0.5 and step_abs 0.1, an estimate of 10
        // starts with step 5, and an estimate of 0 with step 0.1 rather than no step.
        const double relative = ss.step_rel * std::fabs(ss.est_saved);
        ss.step = relative > ss.step_abs ? relative : ss.step_abs;
        ss.search_state = 3;
        ask(status, est, ss.est_saved);
        return;
    }
    case 3: {
        if (fx == 0) {
            status = solver_status::solved;
            est = ss.est_saved;
            return;
        }
        // A rising f that is still negative, or a falling one still positive, has its zero above
        // the estimate.
        const bool up = (ss.increasing && fx < 0) || (!ss.increasing && fx > 0);
        if (up) {
            ss.bracket_lo = ss.est_saved;
            ss.bracket_hi = std::min(ss.est_saved + ss.step, ss.bound_hi);
            ss.search_state = 4;
            ask(status, est, ss.bracket_hi);
        } else {
            ss.bracket_hi = ss.est_saved;
            ss.bracket_lo = std::max(ss.est_saved - ss.step, ss.bound_lo);
            ss.search_state = 5;
            ask(status, est, ss.bracket_lo);
        }
        return;
    }
    case 4: {
        const bool sign_met = (ss.increasing && fx >= 0) || (!ss.increasing && fx <= 0);
        if (sign_met) {
            hand_over(ss, status, est);
            return;
        }
        // Tested after the sign, so that a change of sign at the bound itself still gives a
        // bracket.
        if (ss.bracket_hi >= ss.bound_hi) {
            status = solver_status::no_zero;
            est = ss.bound_hi;
            return;
        }
        // The step doubles before the trial point moves: e + s, e + 3s, e + 7s, ...
        ss.step = 2 * ss.step;
        // The old far end becomes the near end, so the bracket spans one step: from 10 with step 1
        // the trials are 11, 13, 17, and a sign change at 17 hands over [13, 17].
        ss.bracket_lo = ss.bracket_hi;
        ss.bracket_hi = std::min(ss.bracket_lo + ss.step, ss.bound_hi);
        ask(status, est, ss.bracket_hi);
        return;
    }
    case 5: {
        const bool sign_met = (ss.increasing && fx <= 0) || (!ss.increasing && fx >= 0);
        if (sign_met) {
            hand_over(ss, status, est);
            return;
        }
        if (ss.bracket_lo <= ss.bound_lo) {
            status = solver_status::no_zero;
            est = ss.bound_lo;
            return;
        }
        ss.step = 2 * ss.step;
        // The upper end moves first because the new lower end is measured from it: 10 with step 1
        // tries 9, 7, 3.
        ss.bracket_hi = ss.bracket_lo;
        ss.bracket_lo = std::max(ss.bracket_hi - ss.step, ss.bound_lo);
        ask(status, est, ss.bracket_lo);
        return;
    }
    default: // 6: the zero finder runs the rest of the search
        rc_interval_zf(ss.zero_finder, status, est, fx);
        return;
    }
}

} // namespace mutfreq
