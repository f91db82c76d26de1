#include "classic/bootstrap/binomial.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "classic/bootstrap/inversion_table.hpp"
#include "classic/bootstrap/uniform.hpp"
#include "support/analysis_error.hpp"

namespace mutfreq {
namespace {

// Below this mean n p the count is drawn by inversion, from this mean on by BTPE: the limit of the
// published method. Inversion takes about n p + 1 steps, cheap while the mean is small; BTPE costs
// a set-up (a square root and a dozen constants) and up to three logarithms a trial whatever the
// mean, which pays off, by its authors' timings, from a mean of about 30 on.
constexpr double INVERSION_LIMIT = 30.0;

// Checks the arguments (raising analysis_error on invalid ones) and forms the set-up.
binomial_setup make_setup(std::int32_t n, double pp) {
    if (pp < 0) {
        raise_analysis_error(1, "pp is %s\n", "pp is %s", "less than 0");
    }
    if (pp > 1) {
        raise_analysis_error(1, "pp is %s\n", "pp is %s", "greater than 1");
    }
    binomial_setup s{};
    s.made = true;
    s.n = n;
    s.pp = pp;
    s.p = 1 - pp <= pp ? 1 - pp : pp;
    s.q = 1 - s.p;
    if (n < 0) {
        raise_analysis_error(1, "N<0... aborting\n", "N<0... aborting");
    }
    const double p = s.p;
    const double q = s.q;
    const double np = static_cast<double>(n) * p;
    s.by_inversion = np < INVERSION_LIMIT;
    if (s.by_inversion) {
        s.inversion.qn = std::pow(q, n);
        s.inversion.r = p / q;
        s.inversion.g = s.inversion.r * (static_cast<double>(n) + 1);
        return s;
    }
    const double fm = np + p;
    s.m = static_cast<std::int64_t>(fm);
    s.npq = np * q;
    s.p1 = static_cast<double>(static_cast<std::int64_t>(2.195 * std::sqrt(s.npq) - 4.6 * q)) + 0.5;
    s.xm = static_cast<double>(s.m) + 0.5;
    s.xl = s.xm - s.p1;
    s.xr = s.xm + s.p1;
    s.c = 0.134 + 20.5 / (15.3 + static_cast<double>(s.m));
    double a = (fm - s.xl) / (fm - s.xl * p);
    s.lambda_l = a * (1 + a / 2);
    a = (s.xr - fm) / (s.xr * q);
    s.lambda_r = a * (1 + a / 2);
    s.p2 = s.p1 * (1 + 2 * s.c);
    s.p3 = s.p2 + s.c / s.lambda_l;
    s.p4 = s.p3 + s.c / s.lambda_r;
    return s;
}

// Stirling correction term of the final acceptance test, for y^2 = y * y.
double stirling_term(double y) {
    const double y2 = y * y;
    return (13860 - (462 - (132 - (99 - 140 / y2) / y2) / y2) / y2) / y / 166320;
}

// The explicit ratio f(ix) / f(M) of the binomial probabilities at ix and at the mode M.
double explicit_ratio(const binomial_setup &s, std::int64_t ix) {
    const double r = s.p / s.q;
    const double g = (static_cast<double>(s.n) + 1) * r;
    double f = 1;
    if (s.m < ix) {
        for (std::int64_t i = s.m + 1; i <= ix; ++i) {
            f = f * (g / static_cast<double>(i) - r);
        }
    } else if (s.m > ix) {
        for (std::int64_t i = ix + 1; i <= s.m; ++i) {
            f = f / (g / static_cast<double>(i) - r);
        }
    }
    return f;
}

// BTPE (Kachitvichyanukul & Schmeiser 1988) for a mean n p of at least 30. `memo`, where given,
// keeps the explicit ratios of the cell from one draw to the next.
std::int64_t draw_by_rejection(const binomial_setup &s, ratio_memo *memo,
                               uniform_state &generator) {
    const std::int32_t n = s.n;
    const double p = s.p;
    const double q = s.q;
    const std::int64_t m = s.m;
    const double npq = s.npq;
    const double p1 = s.p1;
    const double xm = s.xm;
    const double xl = s.xl;
    const double xr = s.xr;
    const double c = s.c;
    const double lambda_l = s.lambda_l;
    const double lambda_r = s.lambda_r;
    const double p2 = s.p2;
    const double p3 = s.p3;
    const double p4 = s.p4;
    const double nd = static_cast<double>(n);

    for (;;) {
        // Two deviates per trial, the region deviate first, also for trials that are rejected.
        const double u = uniform_deviate(generator) * p4;
        double v = uniform_deviate(generator);
        std::int64_t ix;
        if (u <= p1) { // triangle: accepted at once
            return static_cast<std::int64_t>(xm - p1 * v + u);
        }
        if (u <= p2) { // parallelogram
            const double x = xl + (u - p1) / c;
            v = v * c + 1 - std::fabs(xm - x) / p1;
            if (v > 1 || v <= 0) {
                continue;
            }
            ix = static_cast<std::int64_t>(x);
        } else if (u <= p3) { // left exponential tail
            ix = static_cast<std::int64_t>(xl + std::log(v) / lambda_l);
            if (ix < 0) {
                continue;
            }
            v = v * (u - p2) * lambda_l;
        } else { // right exponential tail
            ix = static_cast<std::int64_t>(xr - std::log(v) / lambda_r);
            if (ix > n) {
                continue;
            }
            v = v * (u - p3) * lambda_r;
        }

        // Within 20 of the mode the ratio f(ix)/f(M) is formed explicitly, a product of at most 20
        // factors, cheaper than the squeeze's logarithms; the squeeze's normal bound on ln f holds
        // only for k below npq/2 - 1, so far from the mode the ratio is explicit again (the
        // published method's bounds). ratio_memo::REACH is this 20: it keeps exactly the near
        // ratios, and must change with it.
        const std::int64_t k = ix > m ? ix - m : m - ix;
        const double kd = static_cast<double>(k);
        if (k <= ratio_memo::REACH || kd >= npq / 2 - 1) {
            double f;
            if (memo != nullptr && k <= ratio_memo::REACH) {
                const auto slot = static_cast<int>(ix - m) + ratio_memo::REACH;
                const std::uint64_t bit = std::uint64_t{1} << slot;
                if ((memo->known & bit) == 0) {
                    memo->ratio[slot] = explicit_ratio(s, ix);
                    memo->known |= bit;
                }
                f = memo->ratio[slot];
            } else {
                f = explicit_ratio(s, ix);
            }
            if (v <= f) {
                return ix;
            }
            continue;
        }

        // Squeeze on ln(v) around the normal approximation. 0.1666666 (seven sixes, not 1/6) is the
        // constant of the published method and is kept so that draws reproduce it.
        const double rho = (kd / npq) * ((kd * (kd / 3 + 0.625) + 0.1666666) / npq + 0.5);
        const double t = -(kd * kd) / (2 * npq);
        const double alv = std::log(v);
        if (alv < t - rho) {
            return ix;
        }
        if (alv > t + rho) {
            continue;
        }

        // Final test by Stirling's formula. All four correction terms are added, as in the
        // published form of the method; later accounts give some of them the other sign, but the
        // draws here reproduce the published form.
        const double x1 = static_cast<double>(ix) + 1;
        const double f1 = static_cast<double>(m) + 1;
        const double z = nd + 1 - static_cast<double>(m);
        const double w = nd - static_cast<double>(ix) + 1;
        const double bound =
            xm * std::log(f1 / x1) + (static_cast<double>(n - m) + 0.5) * std::log(z / w) +
            static_cast<double>(ix - m) * std::log(w * p / (x1 * q)) + stirling_term(f1) +
            stirling_term(z) + stirling_term(x1) + stirling_term(w);
        if (alv <= bound) {
            return ix;
        }
    }
}

// The count for pp from the count ix drawn for p = min(pp, 1 - pp).
std::int32_t mirrored(const binomial_setup &s, std::int64_t ix) {
    return static_cast<std::int32_t>(s.pp > 0.5 ? s.n - ix : ix);
}

std::int32_t draw(const binomial_setup &s, uniform_state &generator) {
    return mirrored(s, s.by_inversion
                           ? sequential_count(s.inversion, uniform_deviate(generator), generator)
                           : draw_by_rejection(s, nullptr, generator));
}

} // namespace

std::int32_t binomial_deviate(uniform_state &generator, std::int32_t n, double pp) {
    return draw(make_setup(n, pp), generator);
}

void resample_counts(analysis_record &st, resample_cache &cache, uniform_state &generator) {
    if (cache.runs != st.n_runs || cache.alleles != st.n_alleles) {
        cache.runs = st.n_runs;
        cache.alleles = st.n_alleles;
        cache.cells.assign(static_cast<std::size_t>(st.n_runs) *
                               static_cast<std::size_t>(st.n_alleles),
                           cell_draws{});
    }
    cell_draws *cell = cache.cells.data();
    for (int r = 0; r < st.n_runs; ++r) {
        const std::int32_t wells = st.wells[r];
        for (int a = 0; a < st.n_alleles; ++a) {
            const double pp = st.seen_prob[a][r];
            binomial_setup &setup = cell->setup;
            inversion_table &table = cell->table;
            ratio_memo &ratios = cell->ratios;
            ++cell;
            // Reused only for the same wells and the same probability, bit for bit.
            if (!setup.made || setup.n != wells ||
                std::bit_cast<std::uint64_t>(setup.pp) != std::bit_cast<std::uint64_t>(pp)) {
                setup = make_setup(wells, pp);
                if (setup.by_inversion) {
                    form_inversion_table(setup.inversion, table);
                } else {
                    ratios.known = 0;
                }
            }
            // The same count, from the same deviates, as draw(setup, generator).
            const std::int64_t ix =
                setup.by_inversion
                    ? table_count(setup.inversion, table, uniform_deviate(generator), generator)
                    : draw_by_rejection(setup, &ratios, generator);
            const std::int32_t drawn = mirrored(setup, ix);
            st.boot_seen[a][r] = drawn;
            st.boot_unseen[a][r] = static_cast<double>(wells) - drawn;
        }
    }
}

} // namespace mutfreq
