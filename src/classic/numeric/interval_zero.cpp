#include "classic/numeric/interval_zero.hpp"

#include <cmath>

#include "support/analysis_error.hpp"

namespace mutfreq {
namespace {

int sign_of(double v) {
    if (v > 0) {
        return 1;
    }
    if (v < 0) {
        return -1;
    }
    return 0;
}

// tol = 2 * (2 |p| rel_eps + abs_tol), p the bracket end with the smaller |f|.
void zf_tolerance(zero_finder_state &zf) {
    const double p = std::fabs(zf.fa) < std::fabs(zf.fb) ? zf.a : zf.b;
    zf.tol = 2 * (2 * std::fabs(p) * zf.rel_eps + zf.abs_tol);
}

bool zf_converged(const zero_finder_state &zf) {
    return zf.fa == 0 || zf.tol >= zf.width;
}

// fa, fb, fd, fe pairwise different, decided from the signs of the differences only so that no
// product of differences can underflow to zero.
bool zf_values_distinct(const zero_finder_state &zf) {
    return sign_of(zf.fa - zf.fb) * sign_of(zf.fa - zf.fd) * sign_of(zf.fa - zf.fe) *
               sign_of(zf.fb - zf.fd) * sign_of(zf.fb - zf.fe) * sign_of(zf.fd - zf.fe) !=
           0;
}

// Keeps c at least 0.7 tol inside the bracket (the midpoint when the bracket is too narrow for
// that), so that every evaluation shrinks the bracket. The reduced tolerance is kept.
void zf_safeguard(zero_finder_state &zf) {
    zf.tol = 0.7 * zf.tol;
    if (2 * zf.tol >= zf.width) {
        zf.c = (zf.a + zf.b) * 0.5;
    } else if (zf.c <= zf.a + zf.tol) {
        zf.c = zf.a + zf.tol;
    } else if (zf.c >= zf.b - zf.tol) {
        zf.c = zf.b - zf.tol;
    }
}

// Replaces the bracket end on the same side of the zero as c by c; the displaced end goes to d.
void zf_update_bracket(zero_finder_state &zf) {
    if (zf.fc == 0) {
        zf.a = zf.c;
        zf.fa = 0;
        zf.d = 0;
        zf.fd = 0;
        return;
    }
    if (sign_of(zf.fa) * sign_of(zf.fc) < 0) {
        zf.d = zf.b;
        zf.fd = zf.fb;
        zf.b = zf.c;
        zf.fb = zf.fc;
    } else {
        zf.d = zf.a;
        zf.fd = zf.fa;
        zf.a = zf.c;
        zf.fa = zf.fc;
    }
    zf.width = zf.b - zf.a;
    zf_tolerance(zf);
}

// k Newton steps on the quadratic through (a, fa), (b, fb), (d, fd), started at the end where the
// quadratic has the sign of its curvature; falls back to the secant point when a derivative is 0.
double zf_newton_quadratic(const zero_finder_state &zf, int k) {
    if (zf.d == zf.a) {
        raise_analysis_error(1, "divide by 0\n", "divide by 0");
    }
    const double a0 = zf.fa;
    const double a1 = (zf.fb - zf.fa) / zf.width;
    const double a2 = ((zf.fd - zf.fb) / (zf.d - zf.b) - a1) / (zf.d - zf.a);
    if (a2 == 0) {
        return zf.a - a0 / a1;
    }
    double t = sign_of(a2) * sign_of(zf.fa) > 0 ? zf.a : zf.b;
    for (int i = 0; i < k; ++i) {
        const double dp = a1 + a2 * (2 * t - (zf.a + zf.b));
        if (dp == 0) {
            return zf.a - a0 / a1;
        }
        const double p = a0 + (a1 + a2 * (t - zf.b)) * (t - zf.a);
        t = t - p / dp;
    }
    return t;
}

// Inverse cubic interpolation through (a, fa), (b, fb), (d, fd), (e, fe), Aitken-Neville form.
// Used only when the four values are pairwise different, so no denominator is zero.
double zf_inverse_cubic(const zero_finder_state &zf) {
    const double ab = -zf.width;
    const double q11 = (zf.d - zf.e) * zf.fd / (zf.fe - zf.fd);
    const double q21 = (zf.b - zf.d) * zf.fb / (zf.fd - zf.fb);
    const double q31 = ab * zf.fa / (zf.fb - zf.fa);
    const double d21 = (zf.b - zf.d) * zf.fd / (zf.fd - zf.fb);
    const double d31 = ab * zf.fb / (zf.fb - zf.fa);
    const double q22 = (d21 - q11) * zf.fb / (zf.fe - zf.fb);
    const double q32 = (d31 - q21) * zf.fa / (zf.fd - zf.fa);
    const double d32 = (d31 - q21) * zf.fd / (zf.fd - zf.fa);
    const double q33 = (d32 - q22) * zf.fa / (zf.fe - zf.fa);
    return ((zf.a + q31) + q32) + q33;
}

// Inverse cubic step when the values allow it and it lands strictly inside the bracket, otherwise
// `newton_steps` Newton steps on the quadratic.
double zf_interpolate(const zero_finder_state &zf, int newton_steps) {
    if (zf_values_distinct(zf)) {
        const double c = zf_inverse_cubic(zf);
        if (sign_of(c - zf.b) * sign_of(c - zf.a) < 0) {
            return c;
        }
    }
    return zf_newton_quadratic(zf, newton_steps);
}

void zf_save_point(zero_finder_state &zf) {
    zf.e = zf.d;
    zf.fe = zf.fd;
}

void zf_finish(zero_finder_state &zf, solver_status &status, double &x) {
    status = solver_status::solved;
    x = zf.fa == 0 ? zf.a : (zf.a + zf.b) * 0.5;
}

void zf_hand_out(zero_finder_state &zf, solver_status &status, double &x, std::int32_t next) {
    zf_safeguard(zf);
    zf.interval_from = next;
    status = solver_status::evaluate;
    x = zf.c;
}

void zf_begin_iteration(zero_finder_state &zf, solver_status &status, double &x) {
    zf.a0 = zf.a;
    zf.b0 = zf.b;
    ++zf.iteration;
    zf.width = zf.b - zf.a;
    zf_tolerance(zf);
    if (zf.width <= zf.tol) {
        zf_finish(zf, status, x);
        return;
    }
    if (zf.iteration == 1) {
        zf.c = zf.a - (zf.fa / (zf.fb - zf.fa)) * zf.width;
        zf_hand_out(zf, status, x, 3);
        return;
    }
    zf.c = zf.iteration == 2 ? zf_newton_quadratic(zf, 2) : zf_interpolate(zf, 2);
    zf_save_point(zf);
    zf_hand_out(zf, status, x, 4);
}

// The abscissa whose f value a call with status evaluate delivers.
double zf_last_abscissa(const zero_finder_state &zf) {
    switch (zf.interval_from) {
    case 1:
        return zf.a;
    case 2:
        return zf.b;
    default:
        return zf.c;
    }
}

} // namespace

void rc_interval_zf(zero_finder_state &zf, solver_status &status, double &x, double fx,
                    double lower, double upper) {
    if (status == solver_status::start) {
        zf.a = lower;
        zf.b = upper;
        zf.iteration = 0;
        zf.tol = 0;
        // e and fe (the point saved before the last update) mean nothing until the first save in
        // the second iteration, and are not read before it; 1e5 is the published method's
        // placeholder and only keeps the state defined.
        zf.e = 1e5;
        zf.fe = 1e5;
        // The single-precision epsilon (FLT_EPSILON), so the solve stops at a relative width of
        // about 2.4e-7 rather than near double precision. A rate is printed to 4 decimals and
        // its bootstrap error is several per cent, so this is ample, and each rate solve (1000 per
        // allele in the bootstrap) is a few iterations shorter. The tolerance is part of the
        // classic results: every printed digit was made with it.
        zf.rel_eps = std::pow(10.0, -7.0) * 1.1920929;
        zf.abs_tol = 1 / std::pow(10.0, 100.0);
        zf.interval_from = 1;
        status = solver_status::evaluate;
        x = zf.a;
        return;
    }
    if (status != solver_status::evaluate) {
        raise_analysis_error(1, "status = %d\nillegal input values of status in rc_interval_zf",
                             "status = %d illegal input values of status in rc_interval_zf",
                             static_cast<int>(status));
    }
    if (zf.interval_from < 1 || zf.interval_from > 7) {
        raise_analysis_error(1, "interval_from = %d", "interval_from = %d", zf.interval_from);
    }
    // A value that is not a number, or one taken at an abscissa that is not a number, gives no
    // sign information: the iteration could never close in, so the solve ends here.
    const double at = zf_last_abscissa(zf);
    if (std::isnan(fx) || std::isnan(at)) {
        status = solver_status::no_zero;
        x = at;
        return;
    }

    switch (zf.interval_from) {
    case 1:
        zf.fa = fx;
        zf.interval_from = 2;
        status = solver_status::evaluate;
        x = zf.b;
        return;
    case 2:
        zf.fb = fx;
        // A bracket end where f is exactly 0 is the answer.
        if (zf.fa == 0) {
            status = solver_status::solved;
            x = zf.a;
            return;
        }
        if (zf.fb == 0) {
            status = solver_status::solved;
            x = zf.b;
            return;
        }
        if ((zf.fa < 0 && zf.fb < 0) || (zf.fa > 0 && zf.fb > 0)) {
            status = solver_status::no_zero;
            return;
        }
        zf_begin_iteration(zf, status, x);
        return;
    default:
        break;
    }

    zf.fc = fx;
    zf_update_bracket(zf);
    if (zf_converged(zf)) {
        zf_finish(zf, status, x);
        return;
    }
    switch (zf.interval_from) {
    case 3:
    case 7:
        zf_begin_iteration(zf, status, x);
        return;
    case 4:
        zf.c = zf_interpolate(zf, 3);
        zf_hand_out(zf, status, x, 5);
        return;
    case 5: {
        zf_save_point(zf);
        // Double-length secant step from the end with the smaller |f|.
        const bool a_smaller = std::fabs(zf.fa) < std::fabs(zf.fb);
        const double u = a_smaller ? zf.a : zf.b;
        const double fu = a_smaller ? zf.fa : zf.fb;
        zf.c = u - 2 * (fu / (zf.fb - zf.fa)) * zf.width;
        if (std::fabs(zf.c - u) > 0.5 * zf.width) {
            zf.c = (zf.a + zf.b) * 0.5;
        }
        zf_hand_out(zf, status, x, 6);
        return;
    }
    default: // 6: bisect unless the iteration at least halved the bracket
        if (zf.width < 0.5 * (zf.b0 - zf.a0)) {
            zf_begin_iteration(zf, status, x);
            return;
        }
        zf_save_point(zf);
        zf.c = (zf.a + zf.b) * 0.5;
        zf_hand_out(zf, status, x, 7);
        return;
    }
}

} // namespace mutfreq
