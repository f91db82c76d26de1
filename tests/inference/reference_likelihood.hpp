// An independent, plain computation of the single-hit likelihood and its profiles, for checking
// the inference library: long double throughout, maxima by golden-section search, roots by
// bisection. Nothing here uses multipliers or Newton steps: a constrained maximum over a group of
// alleles with a fixed sum is found by searching the share of the first allele and recursing on the
// rest, and the fraction's profile by searching the total with each group's sum fixed.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "state/data_set.hpp"

namespace mutfreq::test::reference {

using real = long double;
inline constexpr real INF = std::numeric_limits<real>::infinity();

struct allele {
    std::vector<real> seen;
    std::vector<real> unseen;
    bool mutant;
};

struct subject {
    std::vector<real> g;
    std::vector<allele> alleles; // kept alleles, missing progenitors, and the pool of unseen
};

// Seen alleles and progenitors kept; listed never-seen mutants and the unlisted ones become one
// mutant seen in no well.
inline subject make_subject(const data_set &d) {
    subject s;
    const std::size_t runs = d.ge.size();
    for (std::size_t k = 0; k < runs; ++k) {
        s.g.push_back(2.0L * d.ge[k]);
    }
    const auto progenitor = [&](std::int32_t size) {
        return size == d.progenitor[0] || size == d.progenitor[1];
    };
    const auto never = [&] {
        allele a{std::vector<real>(runs, 0), {}, true};
        for (std::size_t k = 0; k < runs; ++k) {
            a.unseen.push_back(d.wells[k]);
        }
        return a;
    };
    for (std::size_t i = 0; i < d.allele_size.size(); ++i) {
        allele a{{}, {}, !progenitor(d.allele_size[i])};
        real total = 0;
        for (std::size_t k = 0; k < runs; ++k) {
            a.seen.push_back(d.seen_count[i][k]);
            a.unseen.push_back(d.wells[k] - d.seen_count[i][k]);
            total += d.seen_count[i][k];
        }
        if (total > 0 || !a.mutant) {
            s.alleles.push_back(a);
        }
    }
    for (int p = 0; p < 2; ++p) {
        bool listed = false;
        for (const std::int32_t size : d.allele_size) {
            listed = listed || size == d.progenitor[p];
        }
        if (!listed && !(p == 1 && d.progenitor[1] == d.progenitor[0])) {
            allele a = never();
            a.mutant = false;
            s.alleles.push_back(a);
        }
    }
    s.alleles.push_back(never());
    return s;
}

inline real log_likelihood(const subject &s, const allele &a, real rate) {
    real sum = 0;
    for (std::size_t k = 0; k < s.g.size(); ++k) {
        const real m = rate * s.g[k];
        if (a.seen[k] > 0) {
            sum += a.seen[k] * std::log(1 - std::exp(-m));
        }
        sum -= a.unseen[k] * m;
    }
    return sum;
}

inline real score(const subject &s, const allele &a, real rate) {
    real sum = 0;
    for (std::size_t k = 0; k < s.g.size(); ++k) {
        const real e = std::exp(-rate * s.g[k]);
        sum += s.g[k] * (a.seen[k] * e / (1 - e) - a.unseen[k]);
    }
    return sum;
}

inline bool saturated(const allele &a) {
    real seen = 0, unseen = 0;
    for (std::size_t k = 0; k < a.seen.size(); ++k) {
        seen += a.seen[k];
        unseen += a.unseen[k];
    }
    return seen > 0 && unseen == 0;
}

inline bool never_seen(const allele &a) {
    for (const real s : a.seen) {
        if (s > 0) {
            return false;
        }
    }
    return true;
}

// Bisection on the score, which falls from +infinity to -sum g unseen.
inline real ml_rate(const subject &s, const allele &a) {
    if (never_seen(a)) {
        return 0;
    }
    if (saturated(a)) {
        return INF;
    }
    real lo = 1e-30L, hi = 1;
    while (score(s, a, hi) > 0) {
        lo = hi;
        hi *= 2;
    }
    for (int i = 0; i < 200; ++i) {
        const real mid = 0.5L * (lo + hi);
        (score(s, a, mid) > 0 ? lo : hi) = mid;
    }
    return 0.5L * (lo + hi);
}

// sup of the summed log-likelihood (a saturated allele contributes its supremum 0).
inline real max_log_likelihood(const subject &s) {
    real sum = 0;
    for (const allele &a : s.alleles) {
        const real r = ml_rate(s, a);
        sum += std::isinf(r) ? 0 : log_likelihood(s, a, r);
    }
    return sum;
}

// Maximum of a unimodal f on [lo, hi] by golden-section search, the ends included.
inline real golden_max(const std::function<real(real)> &f, real lo, real hi, int steps) {
    const real ratio = (std::sqrt(5.0L) - 1) / 2;
    real a = lo, b = hi;
    real c = b - ratio * (b - a), d = a + ratio * (b - a);
    real fc = f(c), fd = f(d);
    for (int i = 0; i < steps; ++i) {
        if (fc < fd) {
            a = c;
            c = d;
            fc = fd;
            d = a + ratio * (b - a);
            fd = f(d);
        } else {
            b = d;
            d = c;
            fd = fc;
            c = b - ratio * (b - a);
            fc = f(c);
        }
    }
    return std::max({fc, fd, f(lo), f(hi)});
}

// max of sum over `members` of l_i(rate_i) with sum rate_i = amount: the first member's share
// searched, the rest recursively.
inline real group_max(const subject &s, const std::vector<std::size_t> &members, std::size_t from,
                      real amount, int steps) {
    const allele &first = s.alleles[members[from]];
    if (from + 1 == members.size()) {
        return log_likelihood(s, first, amount);
    }
    return golden_max(
        [&](real t) {
            return log_likelihood(s, first, t * amount) +
                   group_max(s, members, from + 1, (1 - t) * amount, steps);
        },
        0, 1, steps);
}

inline std::vector<std::size_t> members(const subject &s, bool mutant) {
    std::vector<std::size_t> m;
    for (std::size_t i = 0; i < s.alleles.size(); ++i) {
        if (s.alleles[i].mutant == mutant) {
            m.push_back(i);
        }
    }
    return m;
}

// Profile deviance of the total rate.
inline real total_deviance(const subject &s, real total, int steps = 50) {
    std::vector<std::size_t> all(s.alleles.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = i;
    }
    return 2 * (max_log_likelihood(s) - group_max(s, all, 0, total, steps));
}

// Profile deviance of the mutant fraction: the total searched on the log scale in [e^-12, e^12],
// with the mutants' sum fixed at phi * total and the progenitors' at (1 - phi) * total.
inline real fraction_deviance(const subject &s, real phi, int steps = 64) {
    const std::vector<std::size_t> m = members(s, true);
    const std::vector<std::size_t> p = members(s, false);
    const real best = golden_max(
        [&](real log_total) {
            const real total = std::exp(log_total);
            return group_max(s, m, 0, phi * total, steps) +
                   group_max(s, p, 0, (1 - phi) * total, steps);
        },
        -12, 12, steps);
    return 2 * (max_log_likelihood(s) - best);
}

// The x where D crosses q between `inside` (D <= q) and `outside` (D > q), by bisection.
inline real bisect_crossing(const std::function<real(real)> &deviance, real inside, real outside,
                            real q, int steps = 60) {
    for (int i = 0; i < steps; ++i) {
        const real mid = 0.5L * (inside + outside);
        (deviance(mid) <= q ? inside : outside) = mid;
    }
    return 0.5L * (inside + outside);
}

// The chi-square quantile with 1 degree of freedom at 0.95 (1.959963984540054^2), and the deviance
// of an end beside an edge estimate (nothing or everything seen), where the far end has the
// outcome's profiled probability 0.025: -2 log 0.025 = 2 log 40.
inline constexpr real Q95 = 3.8414588206941236L;
inline const real Q_EDGE = 2 * std::log(40.0L);

// The maximum-likelihood mutant fraction: the mutants' share of the summed rates; 1 where a
// mutant is saturated, 0 where a progenitor is (and the fraction has only an upper bound).
inline real ml_fraction(const subject &s) {
    real mutants = 0, progenitors = 0;
    for (const allele &a : s.alleles) {
        (a.mutant ? mutants : progenitors) += ml_rate(s, a);
    }
    return std::isinf(mutants) ? 1 : mutants / (mutants + progenitors);
}

struct fraction_figures {
    real estimate; // 0 where a saturated progenitor leaves only an upper bound
    real lower;
    real upper;
};

// The maximum-likelihood mutant fraction and its 95% profile-likelihood interval: each end found
// by stepping from the estimate on the log-odds scale, doubling the step, until D exceeds q, then
// bisecting; q is Q_EDGE beside an edge estimate, Q95 otherwise. `steps` sets the precision of the
// golden-section maxima and of the bisections.
inline fraction_figures fraction_interval(const subject &s, int steps = 60) {
    const real estimate = ml_fraction(s);
    const auto logistic = [](real z) { return 1 / (1 + std::exp(-z)); };
    const auto deviance = [&](real z) { return fraction_deviance(s, logistic(z), steps); };
    const bool edge = estimate == 0 || estimate == 1;
    const real q = edge ? Q_EDGE : Q95;
    const real inside = estimate == 0   ? -8
                        : estimate == 1 ? 8
                                        : std::log(estimate / (1 - estimate));
    const auto end = [&](real direction, real far) {
        real step = 0.5L;
        real x = inside;
        for (real travelled = 0; travelled < 60; travelled += step, step *= 2) {
            const real next = x + direction * step;
            if (deviance(next) > q) {
                return logistic(bisect_crossing(deviance, x, next, q, steps));
            }
            x = next;
        }
        return far;
    };
    return {estimate, estimate == 0 ? 0 : end(-1, 0), estimate == 1 ? 1 : end(1, 1)};
}

} // namespace mutfreq::test::reference
