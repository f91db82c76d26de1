// The cohort model's fit: the marginal likelihood by adaptive Gauss-Hermite quadrature, its
// maximum, the profile-likelihood intervals and the likelihood-ratio tests (cohort_model.hpp).
#include "inference/cohort_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>

#include "inference/gauss_hermite.hpp"
#include "support/failure.hpp"
#include "support/work_pool.hpp"

namespace mutfreq::inference {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// Newton's method on (beta, sigma) stops where the Newton decrement g' A^-1 g (the increase the
// quadratic model still promises, twice over) is below this: far below the 1e-6 at which the
// intervals' ends are solved.
constexpr double DECREMENT_TOLERANCE = 1e-12;
constexpr int MAX_NEWTON_STEPS = 300;
// Armijo's sufficient-increase constant and the halvings of a step before it is given up.
constexpr double ARMIJO = 1e-4;
constexpr int MAX_HALVINGS = 60;
// A step shorter than this relative to the parameters is no step: the search ends there.
constexpr double SMALLEST_MOVE = 1e-13;
// The group's mode in z is solved to this absolute error (z is a standard normal).
constexpr double MODE_TOLERANCE = 1e-12;
constexpr int MAX_MODE_STEPS = 200;
// The quadrature's scale is 1 / sqrt(-h''(mode)); -h'' is at least 1 where every profile is
// concave, and is kept at least this where rounding or a convex stretch of a profile makes it
// smaller.
constexpr double MIN_CURVATURE = 1e-3;
// The half-width of that difference, in units of the quadrature's scale: small enough that the
// difference is the curvature to 1e-6 relative, large enough that rounding in h' stays below it.
constexpr double CURVATURE_STEP = 1e-3;
// The starting sigma of the second start (the first is sigma = 0, where the likelihood is always
// stationary), and of a restart from a saddle at sigma = 0.
constexpr double SIGMA_START = 1;
// Intercepts tried for the start beside the median of the subjects' estimates.
constexpr int START_CANDIDATES = 40;
constexpr double SIGMA_RESTART = 0.5;
// A sigma below this whose likelihood is within 1e-9 of sigma = 0's is 0 (see fit_cohort).
constexpr double SIGMA_SNAP = 1e-5;
// A gain in log-likelihood below this over sigma = 0 is rounding: the likelihood's evaluations
// agree to about 1e-12 per subject.
constexpr double SIGMA_GAIN = 1e-9;
// A coefficient beyond this on the link scale whose likelihood does not fall when it is moved a
// further DIVERGENCE_PROBE outwards has no finite maximum: the likelihood rises to a plateau (a
// factor level whose subjects all saw no mutant).
constexpr double DIVERGENCE_BOUND = 10;
constexpr double DIVERGENCE_PROBE = 50;
constexpr double PLATEAU_TOLERANCE = 1e-6;
// The information along such a direction, relative to the largest: Newton's search ends on a
// plateau where slope and curvature have fallen to the decrement's 1e-12; any identified
// direction keeps information of the order of the subjects' own (1 and above).
constexpr double FLAT_INFORMATION = 1e-7;
// The coordinates such a direction moves: those with at least this share of its largest.
constexpr double DIRECTION_SHARE = 1e-3;
// The intervals are searched this far from the estimate on the link scale (and sigma up to this);
// a deviance still below the critical value there leaves the end unbounded.
constexpr double SEARCH_LIMIT = 60;

double chi_square_upper(double statistic, double df) {
    if (!(statistic > 0)) {
        return 1;
    }
    if (std::isinf(statistic)) {
        // The model without the term has likelihood 0 (a mean change it cannot place in range).
        return 0;
    }
    const boost::math::chi_squared_distribution<double> chi2(df);
    return boost::math::cdf(boost::math::complement(chi2, statistic));
}

// Dense symmetric matrices of the parameters, row-major.
struct matrix {
    std::size_t n = 0;
    std::vector<double> a;
    explicit matrix(std::size_t size = 0) : n(size), a(size * size, 0.0) {}
    double &operator()(std::size_t i, std::size_t j) { return a[i * n + j]; }
    double operator()(std::size_t i, std::size_t j) const { return a[i * n + j]; }
};

// Solves A x = b by the Cholesky factorisation of A; false where A is not positive definite.
bool cholesky_solve(matrix a, std::vector<double> &b) {
    const std::size_t n = a.n;
    for (std::size_t j = 0; j < n; ++j) {
        double d = a(j, j);
        for (std::size_t k = 0; k < j; ++k) {
            d -= a(j, k) * a(j, k);
        }
        if (!(d > 0) || !std::isfinite(d)) {
            return false;
        }
        a(j, j) = std::sqrt(d);
        for (std::size_t i = j + 1; i < n; ++i) {
            double s = a(i, j);
            for (std::size_t k = 0; k < j; ++k) {
                s -= a(i, k) * a(j, k);
            }
            a(i, j) = s / a(j, j);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        double s = b[i];
        for (std::size_t k = 0; k < i; ++k) {
            s -= a(i, k) * b[k];
        }
        b[i] = s / a(i, i);
    }
    for (std::size_t i = n; i-- > 0;) {
        double s = b[i];
        for (std::size_t k = i + 1; k < n; ++k) {
            s -= a(k, i) * b[k];
        }
        b[i] = s / a(i, i);
    }
    return true;
}

// The eigenvalues of a symmetric matrix and its eigenvectors (the columns of `vectors`), by
// cyclic Jacobi rotations (Golub & Van Loan 2013, Matrix Computations, 4th ed., section 8.5):
// sweeps until the off-diagonal part is below 1e-30 of the whole.
void symmetric_eigen(matrix a, std::vector<double> &values, matrix &vectors) {
    const std::size_t n = a.n;
    vectors = matrix(n);
    for (std::size_t i = 0; i < n; ++i) {
        vectors(i, i) = 1;
    }
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0, total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                total += a(i, j) * a(i, j);
                if (i != j) {
                    off += a(i, j) * a(i, j);
                }
            }
        }
        if (off <= 1e-30 * total) {
            break;
        }
        for (std::size_t p = 0; p + 1 < n; ++p) {
            for (std::size_t q = p + 1; q < n; ++q) {
                if (a(p, q) == 0) {
                    continue;
                }
                const double theta = (a(q, q) - a(p, p)) / (2 * a(p, q));
                const double t =
                    (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double cs = 1 / std::sqrt(t * t + 1);
                const double sn = t * cs;
                for (std::size_t k = 0; k < n; ++k) {
                    const double akp = a(k, p), akq = a(k, q);
                    a(k, p) = cs * akp - sn * akq;
                    a(k, q) = sn * akp + cs * akq;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double apk = a(p, k), aqk = a(q, k);
                    a(p, k) = cs * apk - sn * aqk;
                    a(q, k) = sn * apk + cs * aqk;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double vkp = vectors(k, p), vkq = vectors(k, q);
                    vectors(k, p) = cs * vkp - sn * vkq;
                    vectors(k, q) = sn * vkp + cs * vkq;
                }
            }
        }
    }
    values.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = a(i, i);
    }
}

// The cohort as the likelihood sees it. Parameters: beta (one per design column), then sigma.
struct cohort_problem {
    const std::vector<subject_profile> &subjects;
    const cohort_design &design;
    std::vector<std::vector<std::size_t>> members; // subjects of each group
    std::vector<double> nodes;                     // Gauss-Hermite nodes
    std::vector<double> log_weights;               // log w_k + x_k^2
    std::size_t columns = 0;
    bool bounded = false; // a subject's figure has a bounded range (the mean change)
    std::size_t parameters() const { return columns + 1; }
};

struct evaluation {
    double value = -INF;
    std::vector<double> gradient;
    matrix hessian;
    std::vector<double> modes; // per group
};

// The mode of h(z) = sum_i l_i(eta_i + sigma z) - z^2 / 2, sigma != 0: h'(z) = sigma sum_i
// l_i'(.) - z is positive below the mode and negative above (the profiles' slopes are bounded:
// they go on as lines beyond their grids), so it is bracketed by stepping out from 0 and found by
// Newton's method kept inside the bracket, with bisection where a step would leave it.
double group_mode(const cohort_problem &c, const std::vector<std::size_t> &group,
                  const std::vector<double> &eta, double sigma, double &curvature) {
    const auto slope = [&](double z, double &second) {
        double first = 0;
        second = 0;
        for (const std::size_t i : group) {
            const subject_profile::derivatives d =
                c.subjects[i].log_likelihood_derivatives(eta[i] + sigma * z);
            if (std::isinf(d.value)) {
                // Outside the figure's range (a mean change): push back towards it.
                first += d.value < 0 ? (eta[i] + sigma * z > c.subjects[i].highest() ? -1 : 1) *
                                           std::fabs(sigma) * 1e6
                                     : 0;
                continue;
            }
            first += d.first;
            second += d.second;
        }
        second = sigma * sigma * second - 1;
        return sigma * first - z;
    };
    double second = 0;
    double f0 = slope(0, second);
    double lo = 0, hi = 0;
    if (f0 == 0) {
        curvature = -second;
        return 0;
    }
    double step = 1;
    if (f0 > 0) {
        hi = step;
        while (slope(hi, second) > 0 && hi < 1e12) {
            lo = hi;
            hi = 2 * hi;
        }
    } else {
        lo = -step;
        while (slope(lo, second) < 0 && lo > -1e12) {
            hi = lo;
            lo = 2 * lo;
        }
    }
    double z = 0.5 * (lo + hi);
    for (int k = 0; k < MAX_MODE_STEPS; ++k) {
        const double f = slope(z, second);
        if (f > 0) {
            lo = z;
        } else if (f < 0) {
            hi = z;
        } else {
            break;
        }
        double next = second < 0 ? z - f / second : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) {
            next = 0.5 * (lo + hi);
        }
        const bool done = std::fabs(next - z) <= MODE_TOLERANCE || hi - lo <= MODE_TOLERANCE;
        z = next;
        if (done) {
            break;
        }
    }
    // The curvature by a central difference of h' rather than from the profiles' second
    // derivatives: h' is continuous in (beta, sigma) while the cubic pieces' second derivatives
    // jump at their nodes, and a scale that jumps would make the quadrature's value jump with it.
    const double half_width = CURVATURE_STEP / std::sqrt(std::max(-second, MIN_CURVATURE));
    curvature = -(slope(z + half_width, second) - slope(z - half_width, second)) / (2 * half_width);
    return z;
}

// log of the integral of exp(sum_{i in g} l_i) phi(z) dz and, where asked, its gradient and
// Hessian in (beta, sigma), added to `out`.
void add_group(const cohort_problem &c, std::size_t g, const std::vector<double> &eta, double sigma,
               bool derivatives, evaluation &out) {
    const std::vector<std::size_t> &group = c.members[g];
    const std::size_t p = c.columns;
    const std::size_t n = c.parameters();
    const auto &rows = c.design.rows;
    if (sigma == 0) {
        // The integrand does not depend on z: the fixed-effects likelihood, and the derivatives
        // in sigma at 0 (the first 0 by symmetry, the second sum l'' + (sum l')^2).
        double sum_first = 0, sum_second = 0;
        for (const std::size_t i : group) {
            const subject_profile::derivatives d = c.subjects[i].log_likelihood_derivatives(eta[i]);
            out.value += d.value;
            if (!derivatives) {
                continue;
            }
            sum_first += d.first;
            sum_second += d.second;
            for (std::size_t j = 0; j < p; ++j) {
                out.gradient[j] += d.first * rows[i][j];
                for (std::size_t k = 0; k < p; ++k) {
                    out.hessian(j, k) += d.second * rows[i][j] * rows[i][k];
                }
            }
        }
        if (derivatives) {
            out.hessian(p, p) += sum_second + sum_first * sum_first;
        }
        out.modes[g] = 0;
        return;
    }
    double curvature = 1;
    const double mode = group_mode(c, group, eta, sigma, curvature);
    out.modes[g] = mode;
    const double scale = 1 / std::sqrt(std::max(curvature, MIN_CURVATURE));
    const std::size_t q = c.nodes.size();
    // Per node: the log of its term, the gradient and the (lower) Hessian of sum_i l_i; kept per
    // thread between calls so that a group costs no allocation.
    thread_local std::vector<double> log_terms, gradients, hessians;
    log_terms.assign(q, 0.0);
    if (derivatives) {
        gradients.assign(q * n, 0.0);
        hessians.assign(q * n * n, 0.0);
    }
    const auto gradient_at = [&](std::size_t k, std::size_t j) -> double & {
        return gradients[k * n + j];
    };
    const auto hessian_at = [&](std::size_t k, std::size_t j, std::size_t m) -> double & {
        return hessians[(k * n + j) * n + m];
    };
    double largest = -INF;
    for (std::size_t k = 0; k < q; ++k) {
        const double z = mode + std::numbers::sqrt2 * scale * c.nodes[k];
        double h = -0.5 * z * z;
        for (const std::size_t i : group) {
            const subject_profile::derivatives d =
                c.subjects[i].log_likelihood_derivatives(eta[i] + sigma * z);
            h += d.value;
            if (!derivatives || std::isinf(d.value)) {
                continue;
            }
            const std::vector<double> &x = rows[i];
            for (std::size_t j = 0; j < p; ++j) {
                gradient_at(k, j) += d.first * x[j];
                for (std::size_t m = 0; m <= j; ++m) {
                    hessian_at(k, j, m) += d.second * x[j] * x[m];
                }
                hessian_at(k, p, j) += d.second * x[j] * z;
            }
            gradient_at(k, p) += d.first * z;
            hessian_at(k, p, p) += d.second * z * z;
        }
        log_terms[k] = c.log_weights[k] + h;
        largest = std::max(largest, log_terms[k]);
    }
    if (std::isinf(largest)) {
        out.value = -INF;
        return;
    }
    double sum = 0;
    for (std::size_t k = 0; k < q; ++k) {
        sum += std::exp(log_terms[k] - largest);
    }
    // Int exp(h(z)) dz / sqrt(2 pi) with z = mode + sqrt(2) scale x: sqrt(2) scale / sqrt(2 pi)
    // sum_k w_k e^(x_k^2) exp(h(z_k)).
    out.value += std::log(scale / std::sqrt(std::numbers::pi)) + largest + std::log(sum);
    if (!derivatives) {
        return;
    }
    std::vector<double> mean(n, 0.0);
    matrix second(n);
    for (std::size_t k = 0; k < q; ++k) {
        const double w = std::exp(log_terms[k] - largest) / sum;
        if (w == 0) {
            continue;
        }
        for (std::size_t j = 0; j < n; ++j) {
            mean[j] += w * gradient_at(k, j);
            for (std::size_t m = 0; m <= j; ++m) {
                second(j, m) += w * (hessian_at(k, j, m) + gradient_at(k, j) * gradient_at(k, m));
            }
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        out.gradient[j] += mean[j];
        for (std::size_t m = 0; m <= j; ++m) {
            const double v = second(j, m) - mean[j] * mean[m];
            out.hessian(j, m) += v;
            if (m != j) {
                out.hessian(m, j) += v;
            }
        }
    }
}

std::vector<double> linear_predictor(const cohort_problem &c, const std::vector<double> &theta) {
    std::vector<double> eta(c.subjects.size(), 0.0);
    for (std::size_t i = 0; i < eta.size(); ++i) {
        double s = 0;
        for (std::size_t j = 0; j < c.columns; ++j) {
            s += c.design.rows[i][j] * theta[j];
        }
        eta[i] = s;
    }
    return eta;
}

evaluation evaluate(const cohort_problem &c, const std::vector<double> &theta, bool derivatives) {
    const std::size_t n = c.parameters();
    evaluation out;
    out.value = 0;
    out.gradient.assign(n, 0.0);
    out.hessian = matrix(n);
    out.modes.assign(c.members.size(), 0.0);
    const std::vector<double> eta = linear_predictor(c, theta);
    const double sigma = theta[c.columns];
    for (std::size_t g = 0; g < c.members.size(); ++g) {
        add_group(c, g, eta, sigma, derivatives, out);
        if (std::isinf(out.value) || std::isnan(out.value)) {
            out.value = -INF;
            return out;
        }
    }
    return out;
}

struct maximum {
    std::vector<double> theta;
    evaluation at;
};

// The Nelder-Mead simplex search (Nelder & Mead 1965, Computer Journal 7:308-313; the standard
// coefficients 1, 2, 1/2, 1/2) over the free parameters from theta, maximising the likelihood's
// value alone; restarted from its best point until a restart gains less than
// POLISH_TOLERANCE. It finishes Newton's search where Newton's direction does not rise: a
// bounded figure's integrand cut off by a subject's range edge inside the quadrature's reach
// makes the value's gradient differ from the posterior mean of the gradient Newton's method
// uses (Louis 1982 holds for the exact integral, not for the rule at moving nodes).
constexpr double POLISH_TOLERANCE = 1e-10;
constexpr int POLISH_EVALUATIONS = 4000;
constexpr int POLISH_RESTARTS = 4;

std::vector<double> simplex_polish(const cohort_problem &c, std::vector<double> theta,
                                   const std::vector<std::size_t> &free) {
    const std::size_t m = free.size();
    const auto f = [&](const std::vector<double> &x) {
        std::vector<double> t = theta;
        for (std::size_t r = 0; r < m; ++r) {
            t[free[r]] = x[r];
        }
        const double v = evaluate(c, t, false).value;
        return std::isnan(v) ? INF : -v;
    };
    std::vector<double> x(m);
    for (std::size_t r = 0; r < m; ++r) {
        x[r] = theta[free[r]];
    }
    double fx = f(x);
    for (int restart = 0; restart < POLISH_RESTARTS; ++restart) {
        std::vector<std::vector<double>> simplex(m + 1, x);
        std::vector<double> values(m + 1, fx);
        for (std::size_t r = 0; r < m; ++r) {
            // A first step of 1 % of the coordinate, at least 1e-4: the mean change's
            // coefficients are of the order of 0.01 repeats.
            simplex[r + 1][r] += std::max(1e-4, 0.01 * std::fabs(x[r]));
            values[r + 1] = f(simplex[r + 1]);
        }
        for (int k = 0; k < POLISH_EVALUATIONS; ++k) {
            std::vector<std::size_t> order(m + 1);
            for (std::size_t r = 0; r <= m; ++r) {
                order[r] = r;
            }
            std::sort(order.begin(), order.end(),
                      [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
            const std::size_t best = order.front(), worst = order.back(), second = order[m - 1];
            if (values[worst] - values[best] <= POLISH_TOLERANCE * 1e-2) {
                break;
            }
            std::vector<double> centre(m, 0.0);
            for (std::size_t r = 0; r <= m; ++r) {
                if (r != worst) {
                    for (std::size_t j = 0; j < m; ++j) {
                        centre[j] += simplex[r][j] / static_cast<double>(m);
                    }
                }
            }
            const auto towards = [&](double t) {
                std::vector<double> y(m);
                for (std::size_t j = 0; j < m; ++j) {
                    y[j] = centre[j] + t * (simplex[worst][j] - centre[j]);
                }
                return y;
            };
            const std::vector<double> reflected = towards(-1);
            const double fr = f(reflected);
            if (fr < values[best]) {
                const std::vector<double> expanded = towards(-2);
                const double fe = f(expanded);
                simplex[worst] = fe < fr ? expanded : reflected;
                values[worst] = std::min(fe, fr);
            } else if (fr < values[second]) {
                simplex[worst] = reflected;
                values[worst] = fr;
            } else {
                const std::vector<double> contracted = towards(fr < values[worst] ? -0.5 : 0.5);
                const double fc = f(contracted);
                if (fc < std::min(fr, values[worst])) {
                    simplex[worst] = contracted;
                    values[worst] = fc;
                } else {
                    for (std::size_t r = 0; r <= m; ++r) {
                        if (r == best) {
                            continue;
                        }
                        for (std::size_t j = 0; j < m; ++j) {
                            simplex[r][j] =
                                simplex[best][j] + 0.5 * (simplex[r][j] - simplex[best][j]);
                        }
                        values[r] = f(simplex[r]);
                    }
                }
            }
        }
        const std::size_t best = static_cast<std::size_t>(
            std::min_element(values.begin(), values.end()) - values.begin());
        const bool gained = values[best] < fx - POLISH_TOLERANCE;
        if (values[best] < fx) {
            x = simplex[best];
            fx = values[best];
        }
        if (!gained) {
            break;
        }
    }
    for (std::size_t r = 0; r < m; ++r) {
        theta[free[r]] = x[r];
    }
    return theta;
}

// Newton's method over the free parameters from theta (the others held), with the
// Levenberg-Marquardt shift A + lambda diag(1 + |A_jj|) where A = -Hessian is not positive
// definite, and a backtracking line search with Armijo's condition. Where sigma is free and the
// search ends at sigma = 0 with the likelihood convex in sigma there (a saddle: sigma = 0 is
// always stationary), it starts again from sigma = SIGMA_RESTART.
maximum maximise(const cohort_problem &c, std::vector<double> theta,
                 const std::vector<bool> &is_free) {
    const std::size_t n = c.parameters();
    std::vector<std::size_t> free;
    for (std::size_t j = 0; j < n; ++j) {
        if (is_free[j]) {
            free.push_back(j);
        }
    }
    const std::size_t sigma_index = c.columns;
    const bool sigma_free = is_free[sigma_index];
    evaluation at = evaluate(c, theta, true);
    if (sigma_free && theta[sigma_index] == 0 && at.hessian(sigma_index, sigma_index) > 0) {
        theta[sigma_index] = SIGMA_RESTART;
        at = evaluate(c, theta, true);
    }
    for (int restart = 0; restart < 2; ++restart) {
        for (int step = 0; step < MAX_NEWTON_STEPS && !free.empty(); ++step) {
            const std::size_t m = free.size();
            matrix a(m);
            std::vector<double> g(m);
            double diagonal = 0;
            for (std::size_t r = 0; r < m; ++r) {
                g[r] = at.gradient[free[r]];
                for (std::size_t s = 0; s < m; ++s) {
                    a(r, s) = -at.hessian(free[r], free[s]);
                }
                diagonal = std::max(diagonal, std::fabs(a(r, r)));
            }
            std::vector<double> d;
            double lambda = 0;
            for (int tries = 0; tries < 40; ++tries) {
                matrix shifted = a;
                for (std::size_t r = 0; r < m; ++r) {
                    shifted(r, r) += lambda * (1 + std::fabs(a(r, r)));
                }
                d = g;
                if (cholesky_solve(shifted, d)) {
                    break;
                }
                d.clear();
                lambda = lambda == 0 ? 1e-8 : lambda * 10;
            }
            if (d.empty()) {
                break;
            }
            double decrement = 0;
            for (std::size_t r = 0; r < m; ++r) {
                decrement += g[r] * d[r];
            }
            if (!(decrement > DECREMENT_TOLERANCE)) {
                break;
            }
            double t = 1;
            bool moved = false;
            for (int h = 0; h < MAX_HALVINGS; ++h, t /= 2) {
                std::vector<double> trial = theta;
                double largest_move = 0;
                for (std::size_t r = 0; r < m; ++r) {
                    trial[free[r]] += t * d[r];
                    largest_move =
                        std::max(largest_move, std::fabs(trial[free[r]] - theta[free[r]]) /
                                                   (1 + std::fabs(theta[free[r]])));
                }
                if (largest_move < SMALLEST_MOVE) {
                    // The step no longer moves the parameters: the maximum as far as the
                    // likelihood's rounding can tell.
                    break;
                }
                evaluation next = evaluate(c, trial, true);
                // From a point where the likelihood is 0 (a mean change outside a subject's
                // range) any point where it is not is progress.
                const bool better = std::isinf(at.value)
                                        ? next.value > at.value
                                        : next.value >= at.value + ARMIJO * t * decrement;
                if (better) {
                    theta = std::move(trial);
                    at = std::move(next);
                    moved = true;
                    break;
                }
            }
            if (!moved) {
                if (c.bounded && std::isfinite(at.value) && decrement > DECREMENT_TOLERANCE) {
                    // Newton's direction does not rise: finish by the simplex search.
                    std::vector<double> polished = simplex_polish(c, theta, free);
                    evaluation next = evaluate(c, polished, true);
                    if (next.value > at.value) {
                        theta = std::move(polished);
                        at = std::move(next);
                        continue;
                    }
                }
                break;
            }
        }
        if (!sigma_free || theta[sigma_index] != 0 || !(at.hessian(sigma_index, sigma_index) > 0)) {
            break;
        }
        theta[sigma_index] = SIGMA_RESTART;
        at = evaluate(c, theta, true);
    }
    if (theta[sigma_index] < 0) {
        // The mirror image of the maximum: sigma and the groups' modes change sign, and so do
        // the derivatives that are odd in sigma.
        theta[sigma_index] = -theta[sigma_index];
        for (double &mode : at.modes) {
            mode = -mode;
        }
        at.gradient[sigma_index] = -at.gradient[sigma_index];
        for (std::size_t j = 0; j < n; ++j) {
            if (j != sigma_index) {
                at.hessian(j, sigma_index) = -at.hessian(j, sigma_index);
                at.hessian(sigma_index, j) = -at.hessian(sigma_index, j);
            }
        }
    }
    return {std::move(theta), std::move(at)};
}

// The standard errors from the observed information at the maximum, over the free parameters
// (1 where it is not positive definite): only the scale of the first steps of the interval
// searches.
std::vector<double> step_scales(const cohort_problem &c, const evaluation &at,
                                const std::vector<bool> &is_free) {
    const std::size_t n = c.parameters();
    std::vector<double> scale(n, 1.0);
    std::vector<std::size_t> free;
    for (std::size_t j = 0; j < n; ++j) {
        if (is_free[j]) {
            free.push_back(j);
        }
    }
    const std::size_t m = free.size();
    matrix a(m);
    for (std::size_t r = 0; r < m; ++r) {
        for (std::size_t s = 0; s < m; ++s) {
            a(r, s) = -at.hessian(free[r], free[s]);
        }
    }
    for (std::size_t r = 0; r < m; ++r) {
        std::vector<double> e(m, 0.0);
        e[r] = 1;
        if (cholesky_solve(a, e) && e[r] > 0 && std::isfinite(e[r])) {
            scale[free[r]] = std::min(1.0, std::sqrt(e[r]));
        }
    }
    return scale;
}

// The first phase's point with one parameter held, for a profile's points (defined below).
cohort_feasibility profile_feasible_point(const cohort_problem &c, bool group_shifts,
                                          std::size_t held, double held_value);

// A deviance standing for likelihood 0 (a subject's figure outside its range): far above any
// critical value (chi2_1 at 1 - 1e-12 is 51), finite so that the root finder keeps its bracket.
constexpr double DEVIANCE_CAP = 1e6;

// The sigma of a first phase's point: the root mean square of its groups' shifts u_g = sigma
// z_g, which puts each group's z near the quadrature's centre; `otherwise` where they are all 0.
double shift_scale(const cohort_feasibility &point, double otherwise) {
    double squares = 0;
    for (const double u : point.offsets) {
        squares += u * u;
    }
    const double rms =
        point.offsets.empty() ? 0 : std::sqrt(squares / static_cast<double>(point.offsets.size()));
    return rms > 0 ? rms : otherwise;
}

// One end of the profile-likelihood interval of parameter j: from the estimate in `direction`, the
// deviance of the profile (the others re-maximised from the last profile point) solved for q on
// the scale of the parameter's standard error; `limit` (on the parameter's scale) where it stays
// below q.
double profile_end(const cohort_problem &c, const maximum &best, const std::vector<bool> &is_free,
                   std::size_t j, double direction, double limit, double scale, double q) {
    std::vector<bool> others = is_free;
    others[j] = false;
    std::vector<double> warm = best.theta;
    const double centre = best.theta[j];
    const auto deviance = [&](double x) {
        std::vector<double> start = warm;
        start[j] = centre + x * scale;
        maximum m = maximise(c, start, others);
        if (std::isinf(m.at.value) && c.bounded) {
            // The last profile point's coefficients put a subject outside its range here:
            // start again from the first phase's point with the parameter held.
            const std::size_t sigma_index = c.columns;
            const bool shifts = others[sigma_index] || start[sigma_index] != 0;
            const cohort_feasibility point =
                profile_feasible_point(c, shifts, j < c.columns ? j : c.columns, start[j]);
            if (point.feasible) {
                std::vector<double> fresh = start;
                for (std::size_t k = 0; k < c.columns; ++k) {
                    if (others[k]) {
                        fresh[k] = point.beta[k];
                    }
                }
                if (others[sigma_index]) {
                    fresh[sigma_index] = shift_scale(point, SIGMA_START);
                }
                m = maximise(c, fresh, others);
            }
        }
        if (std::isinf(m.at.value)) {
            // Likelihood 0: far beyond every critical value, kept finite for the root finder.
            return DEVIANCE_CAP;
        }
        warm = m.theta;
        return std::max(0.0, 2 * (best.at.value - m.at.value));
    };
    const double x_limit = (limit - centre) / scale;
    const double x = deviance_crossing(deviance, 0.0, direction, x_limit, q);
    if (std::isnan(x)) {
        return NAN;
    }
    if (x == x_limit) {
        return direction > 0 ? INF : -INF;
    }
    return centre + x * scale;
}

// The problem of a cohort: its groups and the quadrature rule. Requires one design row per subject.
cohort_problem make_problem(const std::vector<subject_profile> &subjects,
                            const cohort_design &design, int quadrature_nodes) {
    const std::size_t columns = design.column_names.size();
    if (design.rows.size() != subjects.size() || design.group.size() != subjects.size()) {
        throw failure(failure_kind::computation,
                      "the cohort model's design has a row count other than its subjects'");
    }
    cohort_problem c{subjects, design, {}, {}, {}, columns};
    c.members.resize(design.groups);
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        if (design.rows[i].size() != columns || design.group[i] >= design.groups) {
            throw failure(failure_kind::computation,
                          "the cohort model's design has a row or a group out of range");
        }
        c.members[design.group[i]].push_back(i);
    }
    c.bounded = std::any_of(subjects.begin(), subjects.end(), [](const subject_profile &s) {
        return std::isfinite(s.lowest()) || std::isfinite(s.highest());
    });
    std::erase_if(c.members, [](const std::vector<std::size_t> &m) { return m.empty(); });
    const gauss_hermite_rule rule = gauss_hermite(std::max(1, quadrature_nodes));
    c.nodes = rule.nodes;
    for (std::size_t k = 0; k < rule.nodes.size(); ++k) {
        c.log_weights.push_back(std::log(rule.weights[k]) + rule.nodes[k] * rule.nodes[k]);
    }
    return c;
}

// The first phase's narrowing of each bounded range, on either side, as a share of its width:
// a start this far inside leaves room for the quadrature's nodes around it.
// The fit's start and its refusal use the first START_SHARES of them: a cohort whose subjects
// can be placed together only within 5 % of their ranges' edges is refused (its maximum lies
// where the likelihood is all but 0 for some of them, and Newton's and the simplex's steps do not
// settle there); a profile's points near the region's edge use all.
constexpr double FEASIBLE_SHARES[] = {0.05, 1e-2, 1e-3, 1e-5};
constexpr std::size_t START_SHARES = 1;
// Its outer steps (a least-squares step in beta, then the exact shifts) and the bisections of
// a group's shift; each outer step lowers the violation or the search ends.
constexpr int FEASIBLE_STEPS = 500;
constexpr int SHIFT_BISECTIONS = 200;

struct range_bounds {
    double lowest = -INF;
    double highest = INF;
};

range_bounds narrowed_range(const subject_profile &s, double share) {
    const double lowest = s.lowest(), highest = s.highest();
    if (std::isfinite(lowest) && std::isfinite(highest)) {
        const double margin = share * (highest - lowest);
        return {lowest + margin, highest - margin};
    }
    return {lowest, highest};
}

// The signed distance of eta outside its range: negative below, positive above, 0 inside.
double outside(const range_bounds &b, double eta) {
    return eta < b.lowest ? eta - b.lowest : eta > b.highest ? eta - b.highest : 0.0;
}

// The shift u of one group that minimises sum_i outside(b_i, eta_i + u)^2: the middle of the
// shifts that put every member inside where there are such, else the root of the sum's
// derivative (non-decreasing in u) by bisection between the two violated ends.
double best_shift(const std::vector<std::size_t> &members, const std::vector<double> &eta,
                  const std::vector<range_bounds> &b) {
    double low = -INF, high = INF;
    for (const std::size_t i : members) {
        low = std::max(low, b[i].lowest - eta[i]);
        high = std::min(high, b[i].highest - eta[i]);
    }
    if (low <= high) {
        if (std::isfinite(low) && std::isfinite(high)) {
            return 0.5 * (low + high);
        }
        return std::isfinite(low) ? low : std::isfinite(high) ? high : 0.0;
    }
    double lo = high, hi = low;
    for (int k = 0; k < SHIFT_BISECTIONS && hi - lo > 0; ++k) {
        const double u = 0.5 * (lo + hi);
        if (!(u > lo && u < hi)) {
            break;
        }
        double slope = 0;
        for (const std::size_t i : members) {
            slope += outside(b[i], eta[i] + u);
        }
        (slope > 0 ? hi : lo) = u;
    }
    return 0.5 * (lo + hi);
}

} // namespace

namespace {

cohort_feasibility feasible_point_within(const cohort_problem &c, bool group_shifts,
                                         std::size_t held, double held_value, double share) {
    const std::vector<subject_profile> &subjects = c.subjects;
    const cohort_design &design = c.design;
    const std::size_t p = c.columns;
    std::vector<range_bounds> narrowed;
    for (const subject_profile &s : subjects) {
        narrowed.push_back(narrowed_range(s, share));
    }
    std::vector<double> theta(p + 1, 0.0);
    if (held < p) {
        theta[held] = held_value;
    }
    std::vector<double> shift(subjects.size(), 0.0);
    // The shifts for beta and the sum of squared violations they leave.
    const auto violation = [&](const std::vector<double> &t, std::vector<double> &shifts) {
        const std::vector<double> eta = linear_predictor(c, t);
        double sum = 0;
        for (const std::vector<std::size_t> &members : c.members) {
            const double u = group_shifts ? best_shift(members, eta, narrowed) : 0.0;
            for (const std::size_t i : members) {
                shifts[i] = u;
                const double d = outside(narrowed[i], eta[i] + u);
                sum += d * d;
            }
        }
        return sum;
    };
    double current = violation(theta, shift);
    for (int step = 0; step < FEASIBLE_STEPS && current > 0; ++step) {
        // Least squares of the violations on the violated subjects, their shifts held.
        const std::vector<double> eta = linear_predictor(c, theta);
        matrix normal(p);
        std::vector<double> rhs(p, 0.0);
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            const double d = outside(narrowed[i], eta[i] + shift[i]);
            if (d == 0) {
                continue;
            }
            for (std::size_t j = 0; j < p; ++j) {
                rhs[j] -= d * design.rows[i][j];
                for (std::size_t k = 0; k < p; ++k) {
                    normal(j, k) += design.rows[i][j] * design.rows[i][k];
                }
            }
        }
        // A ridge of 1e-10 of the diagonal's scale: the violated rows need not span beta.
        double scale = 0;
        for (std::size_t j = 0; j < p; ++j) {
            scale = std::max(scale, normal(j, j));
        }
        for (std::size_t j = 0; j < p; ++j) {
            normal(j, j) += 1e-10 * std::max(scale, 1.0);
        }
        if (held < p) {
            for (std::size_t k = 0; k < p; ++k) {
                normal(held, k) = normal(k, held) = 0;
            }
            normal(held, held) = 1;
            rhs[held] = 0;
        }
        if (p == 0 || !cholesky_solve(normal, rhs)) {
            break;
        }
        bool lowered = false;
        for (double t = 1; t > 1e-12 && !lowered; t /= 2) {
            std::vector<double> trial = theta;
            for (std::size_t j = 0; j < p; ++j) {
                trial[j] += t * rhs[j];
            }
            std::vector<double> trial_shift(subjects.size(), 0.0);
            const double value = violation(trial, trial_shift);
            if (value < current) {
                theta = std::move(trial);
                shift = std::move(trial_shift);
                lowered = current - value > 1e-15 * current || value == 0;
                current = value;
                if (!lowered) {
                    break;
                }
            }
        }
        if (!lowered) {
            break;
        }
    }
    cohort_feasibility out;
    out.beta.assign(theta.begin(), theta.begin() + static_cast<std::ptrdiff_t>(p));
    out.offsets = shift;
    // Feasible where every subject lies strictly inside its own (not narrowed) range.
    const std::vector<double> eta = linear_predictor(c, theta);
    out.feasible = true;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        const double e = eta[i] + shift[i];
        if (!(e > subjects[i].lowest() && e < subjects[i].highest())) {
            out.feasible = false;
        }
    }
    if (!out.feasible) {
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            if (outside(narrowed[i], eta[i] + shift[i]) != 0) {
                out.conflicting.push_back(i);
            }
        }
    }
    return out;
}

// Narrower margins where the wider leave no point; the conflicting subjects are the widest's.
cohort_feasibility feasible_point_by_shares(const cohort_problem &c, bool group_shifts,
                                            std::size_t held, double held_value,
                                            std::size_t shares) {
    cohort_feasibility first;
    for (std::size_t k = 0; k < shares; ++k) {
        cohort_feasibility point =
            feasible_point_within(c, group_shifts, held, held_value, FEASIBLE_SHARES[k]);
        if (point.feasible) {
            return point;
        }
        if (k == 0) {
            first = std::move(point);
        }
    }
    return first;
}

cohort_feasibility profile_feasible_point(const cohort_problem &c, bool group_shifts,
                                          std::size_t held, double held_value) {
    return feasible_point_by_shares(c, group_shifts, held, held_value, std::size(FEASIBLE_SHARES));
}

} // namespace

cohort_feasibility find_feasible_point(const std::vector<subject_profile> &subjects,
                                       const cohort_design &design, bool group_shifts,
                                       std::size_t held, double held_value, bool near_edges) {
    const cohort_problem c = make_problem(subjects, design, 1);
    return feasible_point_by_shares(c, group_shifts, held, held_value,
                                    near_edges ? std::size(FEASIBLE_SHARES) : START_SHARES);
}

namespace {

// The subjects' numbers (from 1, in the order given) in a sentence.
std::string subject_numbers(const std::vector<std::size_t> &subjects) {
    std::string out;
    for (std::size_t k = 0; k < subjects.size(); ++k) {
        out += (k == 0                     ? ""
                : k + 1 == subjects.size() ? " and "
                                           : ", ") +
               std::to_string(subjects[k] + 1);
    }
    return out;
}

bool any_bounded_range(const std::vector<subject_profile> &subjects) {
    return std::any_of(subjects.begin(), subjects.end(), [](const subject_profile &s) {
        return std::isfinite(s.lowest()) || std::isfinite(s.highest());
    });
}

} // namespace

double cohort_log_likelihood(const std::vector<subject_profile> &subjects,
                             const cohort_design &design, const std::vector<double> &beta,
                             double sigma, int quadrature_nodes) {
    const cohort_problem c = make_problem(subjects, design, quadrature_nodes);
    std::vector<double> theta = beta;
    theta.resize(c.columns);
    theta.push_back(sigma);
    return evaluate(c, theta, false).value;
}

cohort_fit fit_cohort(const std::vector<subject_profile> &subjects, const cohort_design &design,
                      const cohort_options &options) {
    if (!(options.level > 0 && options.level < 1)) {
        throw failure(failure_kind::usage, "the level must lie strictly between 0 and 1");
    }
    const std::size_t columns = design.column_names.size();
    const cohort_problem c = make_problem(subjects, design, options.quadrature_nodes);
    const std::size_t n = c.parameters();
    const std::size_t sigma_index = columns;
    std::vector<bool> all_beta(n, true);
    all_beta[sigma_index] = false;

    // The start: the rest 0 and the intercept at the median of the subjects' finite estimates, or
    // where the likelihood is higher there, at one of START_CANDIDATES values spread over their
    // range (for the mean change, whose profiles are -infinity outside each subject's range of
    // changes, the median may lie outside a subject's range).
    std::vector<double> start(n, 0.0);
    {
        std::vector<double> finite;
        for (const subject_profile &s : subjects) {
            if (std::isfinite(s.estimate())) {
                finite.push_back(s.estimate());
            }
        }
        const auto intercept =
            std::find(design.column_names.begin(), design.column_names.end(), "(Intercept)");
        if (intercept != design.column_names.end() && !finite.empty()) {
            const auto k = static_cast<std::size_t>(intercept - design.column_names.begin());
            std::sort(finite.begin(), finite.end());
            start[k] = finite[finite.size() / 2];
            double best_value = evaluate(c, start, false).value;
            std::vector<double> trial = start;
            for (int m = 0; m < START_CANDIDATES; ++m) {
                trial[k] = finite.front() +
                           (finite.back() - finite.front()) * (m + 0.5) / START_CANDIDATES;
                const double value = evaluate(c, trial, false).value;
                if (value > best_value) {
                    best_value = value;
                    start[k] = trial[k];
                }
            }
        }
    }
    // Figures with a bounded range: where the start puts a subject outside its range, the
    // first phase's point (without the groups' shifts: sigma = 0 here) replaces it.
    const bool bounded = any_bounded_range(subjects);
    if (bounded && std::isinf(evaluate(c, start, false).value)) {
        const cohort_feasibility point = find_feasible_point(subjects, design, false);
        if (point.feasible) {
            std::copy(point.beta.begin(), point.beta.end(), start.begin());
        } else if (!design.random_intercept) {
            throw failure(failure_kind::computation,
                          "no coefficients put every subject's figure inside its range together: "
                          "subjects " +
                              subject_numbers(point.conflicting) + " (in the order given)");
        }
    }
    const maximum fixed = maximise(c, start, all_beta);
    maximum best = fixed;
    std::vector<bool> is_free = all_beta;
    if (design.random_intercept) {
        is_free[sigma_index] = true;
        std::vector<double> from_fixed = std::isinf(fixed.at.value) ? start : fixed.theta;
        from_fixed[sigma_index] = SIGMA_START;
        if (bounded && std::isinf(evaluate(c, from_fixed, false).value)) {
            // The first phase with the groups' shifts u_g = sigma z_g: sigma their root mean
            // square puts each group's feasible z near the quadrature's centre.
            const cohort_feasibility point = find_feasible_point(subjects, design, true);
            if (!point.feasible) {
                throw failure(failure_kind::computation,
                              "no coefficients and random intercepts put every subject's figure "
                              "inside its range together: subjects " +
                                  subject_numbers(point.conflicting) + " (in the order given)");
            }
            std::copy(point.beta.begin(), point.beta.end(), from_fixed.begin());
            from_fixed[sigma_index] = shift_scale(point, SIGMA_START);
        }
        maximum mixed = maximise(c, from_fixed, is_free);
        const maximum at_zero = maximise(c, fixed.theta, is_free);
        if (at_zero.at.value > mixed.at.value) {
            mixed = at_zero;
        }
        // A sigma that Newton's steps only approach 0 with (the likelihood flat to high order
        // there) is 0 where the fixed-effects fit is as high; so is any sigma that gains less
        // than SIGMA_GAIN over it (a likelihood flat in sigma: every subject on its plateau with
        // no mutant seen, where no sigma is told from another).
        if (mixed.at.value > best.at.value + SIGMA_GAIN &&
            !(mixed.theta[sigma_index] < SIGMA_SNAP &&
              fixed.at.value >= mixed.at.value - PLATEAU_TOLERANCE * 1e-3)) {
            best = mixed;
        }
    }

    if (std::isinf(best.at.value)) {
        throw failure(failure_kind::computation,
                      "the cohort model's likelihood is 0 at every start tried: no coefficients "
                      "found put every subject's figure inside its range (a mean change whose "
                      "subjects saw changes of one sign only has a mean change of that sign)");
    }
    cohort_fit fit;
    fit.log_likelihood = best.at.value;
    fit.quadrature_nodes = static_cast<int>(c.nodes.size());
    fit.subjects_used = subjects.size();
    fit.groups_used = c.members.size();
    fit.sigma = design.random_intercept ? best.theta[sigma_index] : 0.0;

    // Coefficients without a finite maximum: the likelihood rises to a plateau along a direction
    // v of beta (a factor level whose subjects all saw no mutant: v is that level's column; a
    // reference level without a mutant: the intercept down and the other levels up). At the end
    // of Newton's search the information along v has vanished with the slope, the search has
    // travelled far along it, and moving further along it loses nothing; every coefficient v
    // moves is then infinite on the side v moves it to.
    std::vector<int> diverged(columns, 0);
    {
        matrix information(columns);
        for (std::size_t j = 0; j < columns; ++j) {
            for (std::size_t k = 0; k < columns; ++k) {
                information(j, k) = -best.at.hessian(j, k);
            }
        }
        std::vector<double> values;
        matrix vectors;
        symmetric_eigen(information, values, vectors);
        double largest = 1;
        for (const double v : values) {
            largest = std::max(largest, std::fabs(v));
        }
        for (std::size_t k = 0; k < columns; ++k) {
            if (!(values[k] <= FLAT_INFORMATION * largest)) {
                continue;
            }
            std::vector<double> v(columns);
            double travelled = 0, longest = 0;
            for (std::size_t j = 0; j < columns; ++j) {
                v[j] = vectors(j, k);
                travelled += v[j] * (best.theta[j] - start[j]);
                longest = std::max(longest, std::fabs(v[j]));
            }
            if (!(std::fabs(travelled) > DIVERGENCE_BOUND)) {
                continue;
            }
            const double sign = travelled > 0 ? 1 : -1;
            std::vector<double> probe = best.theta;
            for (std::size_t j = 0; j < columns; ++j) {
                probe[j] += sign * DIVERGENCE_PROBE * v[j];
            }
            if (!(evaluate(c, probe, false).value >= best.at.value - PLATEAU_TOLERANCE)) {
                continue;
            }
            for (std::size_t j = 0; j < columns; ++j) {
                if (std::fabs(v[j]) > DIRECTION_SHARE * longest) {
                    diverged[j] = sign * v[j] > 0 ? 1 : -1;
                }
            }
        }
        for (std::size_t j = 0; j < columns; ++j) {
            if (diverged[j] != 0) {
                fit.warnings.push_back("the coefficient " + design.column_names[j] +
                                       " has no finite estimate: the likelihood rises towards " +
                                       (diverged[j] > 0 ? "+" : "-") +
                                       "infinity (no mutant seen, or every well a mutant, where it "
                                       "applies)");
            }
        }
    }

    // The intervals' ends (two per coefficient, two for sigma) and the refits of the tests (one
    // per term), each an independent job from the maximum; run on the pool, each writing its
    // slot, so the answer does not depend on the threads.
    const double q = critical_values_at(options.level).two_sided;
    const std::vector<double> scale = step_scales(c, best.at, is_free);
    const std::size_t end_jobs = 2 * n;
    const std::size_t term_jobs = design.terms.size();
    std::vector<double> ends(end_jobs, NAN);
    std::vector<double> term_values(term_jobs, -INF);
    double sigma_zero_value = fixed.at.value;
    const auto job = [&](std::size_t index, std::size_t) {
        if (index < end_jobs) {
            const std::size_t j = index / 2;
            const double direction = index % 2 == 0 ? -1.0 : 1.0;
            if (j == sigma_index) {
                if (!design.random_intercept) {
                    return true;
                }
                const double s = best.theta[sigma_index];
                if (direction < 0) {
                    if (s == 0 || 2 * (best.at.value - fixed.at.value) <= q) {
                        ends[index] = 0;
                        return true;
                    }
                    // Where rounding leaves the deviance below q all the way down, the end is
                    // sigma's own edge, 0.
                    const double e =
                        profile_end(c, best, is_free, j, -1.0, 0.0, std::min(scale[j], s), q);
                    ends[index] = std::isinf(e) ? 0.0 : e;
                    return true;
                }
                const double e = profile_end(c, best, is_free, j, 1.0, SEARCH_LIMIT,
                                             std::max(scale[j], 0.05), q);
                ends[index] = e;
                return true;
            }
            if ((direction > 0 && diverged[j] > 0) || (direction < 0 && diverged[j] < 0)) {
                ends[index] = direction * INF;
                return true;
            }
            ends[index] = profile_end(c, best, is_free, j, direction,
                                      best.theta[j] + direction * SEARCH_LIMIT, scale[j], q);
            return true;
        }
        const cohort_term &term = design.terms[index - end_jobs];
        std::vector<double> reduced = best.theta;
        std::vector<bool> free_reduced = is_free;
        for (const std::size_t col : term.columns) {
            reduced[col] = 0;
            free_reduced[col] = false;
        }
        term_values[index - end_jobs] = maximise(c, reduced, free_reduced).at.value;
        return true;
    };
    run_indexed(end_jobs + term_jobs, options.threads, job);

    for (std::size_t j = 0; j < columns; ++j) {
        cohort_coefficient coefficient;
        coefficient.name = design.column_names[j];
        coefficient.estimate = diverged[j] > 0 ? INF : diverged[j] < 0 ? -INF : best.theta[j];
        coefficient.likelihood_interval = interval::of(ends[2 * j], ends[2 * j + 1]);
        if (!coefficient.likelihood_interval.known()) {
            fit.warnings.push_back("the likelihood interval of " + coefficient.name +
                                   " could not be computed (a profile's solve did not settle)");
        }
        fit.coefficients.push_back(std::move(coefficient));
    }
    if (design.random_intercept) {
        fit.sigma_interval = interval::of(ends[2 * sigma_index], ends[2 * sigma_index + 1]);
    }
    for (std::size_t t = 0; t < term_jobs; ++t) {
        cohort_test test;
        test.term = design.terms[t].name;
        test.df = static_cast<int>(design.terms[t].columns.size());
        test.lr_statistic = std::max(0.0, 2 * (best.at.value - term_values[t]));
        test.p = chi_square_upper(test.lr_statistic, test.df);
        test.p_method = "chi-square";
        fit.tests.push_back(std::move(test));
    }
    if (design.random_intercept) {
        cohort_test test;
        test.term = "sigma";
        test.df = 1;
        test.lr_statistic = std::max(0.0, 2 * (best.at.value - sigma_zero_value));
        // Self & Liang (1987): under sigma = 0 on the edge of its range the statistic is 0 with
        // probability 1/2 and chi-square with 1 degree of freedom otherwise.
        test.p = test.lr_statistic > 0 ? 0.5 * chi_square_upper(test.lr_statistic, 1) : 1.0;
        test.p_method = "chi-bar-square";
        fit.tests.push_back(std::move(test));
    }

    // Fitted values and conditional modes. With infinite coefficients: 0 times one is 0; a
    // subject they move to an edge is there (-infinity); a subject whose infinities cancel (a
    // level whose own coefficient makes up for an infinite intercept) keeps the finite value at
    // the end of the search.
    std::vector<std::size_t> group_slot(design.groups, 0);
    for (std::size_t g = 0, slot = 0; g < design.groups; ++g) {
        bool used = false;
        for (std::size_t i = 0; i < subjects.size() && !used; ++i) {
            used = design.group[i] == g;
        }
        group_slot[g] = used ? slot++ : 0;
    }
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        double fitted = 0, searched = 0;
        for (std::size_t j = 0; j < columns; ++j) {
            const double x = design.rows[i][j];
            if (x != 0) {
                fitted += x * fit.coefficients[j].estimate;
                searched += x * best.theta[j];
            }
        }
        if (std::isnan(fitted)) {
            fitted = searched;
        }
        cohort_subject_fit s;
        s.fitted = fitted;
        s.conditional_mode =
            fitted + best.theta[sigma_index] * best.at.modes[group_slot[design.group[i]]];
        fit.subjects.push_back(s);
    }
    return fit;
}

two_stage_fit fit_two_stage(const std::vector<subject_profile> &subjects,
                            const cohort_design &design, const cohort_options &options) {
    if (!(options.level > 0 && options.level < 1)) {
        throw failure(failure_kind::usage, "the level must lie strictly between 0 and 1");
    }
    const std::size_t p = design.column_names.size();
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        if (std::isfinite(subjects[i].estimate())) {
            kept.push_back(i);
        }
    }
    two_stage_fit fit;
    fit.subjects_used = kept.size();
    fit.subjects_dropped = subjects.size() - kept.size();
    if (kept.size() < p + 1) {
        throw failure(failure_kind::computation,
                      "the two-stage fit has fewer subjects with a finite estimate (" +
                          std::to_string(kept.size()) + ") than coefficients + 1");
    }
    // Least squares by the normal equations on the kept subjects, and of the model without each
    // term for its F test.
    const auto least_squares = [&](const std::vector<bool> &use, std::vector<double> &beta,
                                   matrix *inverse) {
        std::vector<std::size_t> cols;
        for (std::size_t j = 0; j < p; ++j) {
            if (use[j]) {
                cols.push_back(j);
            }
        }
        const std::size_t m = cols.size();
        matrix xtx(m);
        std::vector<double> xty(m, 0.0);
        for (const std::size_t i : kept) {
            const double y = subjects[i].estimate();
            for (std::size_t r = 0; r < m; ++r) {
                xty[r] += design.rows[i][cols[r]] * y;
                for (std::size_t s = 0; s < m; ++s) {
                    xtx(r, s) += design.rows[i][cols[r]] * design.rows[i][cols[s]];
                }
            }
        }
        std::vector<double> b = xty;
        if (m > 0 && !cholesky_solve(xtx, b)) {
            throw failure(failure_kind::computation,
                          "the two-stage fit's design is not of full rank on the subjects with a "
                          "finite estimate");
        }
        beta.assign(p, 0.0);
        for (std::size_t r = 0; r < m; ++r) {
            beta[cols[r]] = b[r];
        }
        if (inverse) {
            *inverse = matrix(p);
            for (std::size_t r = 0; r < m; ++r) {
                std::vector<double> e(m, 0.0);
                e[r] = 1;
                cholesky_solve(xtx, e);
                for (std::size_t s = 0; s < m; ++s) {
                    (*inverse)(cols[s], cols[r]) = e[s];
                }
            }
        }
        double rss = 0;
        for (const std::size_t i : kept) {
            double fitted = 0;
            for (std::size_t j = 0; j < p; ++j) {
                fitted += design.rows[i][j] * beta[j];
            }
            const double r = subjects[i].estimate() - fitted;
            rss += r * r;
        }
        return rss;
    };
    std::vector<double> beta;
    matrix inverse;
    const double rss = least_squares(std::vector<bool>(p, true), beta, &inverse);
    const double df = static_cast<double>(kept.size() - p);
    const double variance = rss / df;
    fit.residual_sd = std::sqrt(variance);
    const boost::math::students_t_distribution<double> t(df);
    const double multiplier = boost::math::quantile(t, 0.5 + options.level / 2);
    for (std::size_t j = 0; j < p; ++j) {
        const double se = std::sqrt(variance * inverse(j, j));
        cohort_coefficient coefficient;
        coefficient.name = design.column_names[j];
        coefficient.estimate = beta[j];
        coefficient.likelihood_interval =
            interval::of(beta[j] - multiplier * se, beta[j] + multiplier * se);
        fit.coefficients.push_back(std::move(coefficient));
    }
    for (const cohort_term &term : design.terms) {
        std::vector<bool> use(p, true);
        for (const std::size_t col : term.columns) {
            use[col] = false;
        }
        std::vector<double> reduced;
        const double rss0 = least_squares(use, reduced, nullptr);
        cohort_test test;
        test.term = term.name;
        test.df = static_cast<int>(term.columns.size());
        test.lr_statistic = std::max(0.0, (rss0 - rss) / test.df / variance);
        const boost::math::fisher_f_distribution<double> f(test.df, df);
        test.p =
            variance > 0 ? boost::math::cdf(boost::math::complement(f, test.lr_statistic)) : 0.0;
        test.p_method = std::string(1, 'F');
        fit.tests.push_back(std::move(test));
    }
    return fit;
}

} // namespace mutfreq::inference
