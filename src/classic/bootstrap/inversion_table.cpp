#include "classic/bootstrap/inversion_table.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "classic/bootstrap/uniform.hpp"

namespace mutfreq {
namespace {

// A deviate is tested against the counts 0 .. 111, then a fresh one is drawn. The probabilities
// subtracted from the deviate are rounded and their sum can fall short of it, so the search needs
// an end; inversion serves means below 30 (standard deviation below 5.5), where a count above 110
// lies some 15 standard deviations out and its probability is negligible, so the end is reached
// only by rounding and a fresh deviate costs nothing in accuracy. The published inversion ends at
// 110; the draws depend on it.
constexpr std::int64_t INVERSION_RESTART = 110;

// P(0), P(1), ... as the sequential search forms them (the same operations on the same values, so
// the same bits), as far as a table reaches.
using probabilities = std::array<double, inversion_table::SIZE>;

// Whether the sequential search from u goes past the count j (j below the restart): the same
// subtractions of the same probabilities as sequential_count, so the same remainders bit for bit.
bool passes(const probabilities &probability, double u, int j) {
    for (int ix = 0;; ++ix) {
        if (u < probability[ix]) {
            return false;
        }
        if (ix == j) {
            return true;
        }
        u = u - probability[ix];
    }
}

// Non-negative doubles are ordered as their bit patterns are, which makes "the next double" an
// increment.
double from_bits(std::uint64_t bits) {
    return std::bit_cast<double>(bits);
}

// bound(j): the least u in [0, 1] from which the search goes past j, +infinity when there is none
// (every deviate lies below 1). `guess`, the running sum P(0) + ... + P(j), is usually within a few
// units in the last place of it: steps that double from there find a double on each side, then the
// interval between them is halved, always with a failing lower end and a passing upper end. The
// result rests on the monotony of the search alone, not on the accuracy of the guess.
double least_passing(const probabilities &probability, int j, double guess) {
    const auto one = std::bit_cast<std::uint64_t>(1.0);
    const std::uint64_t start = guess > 0 && guess < 1 ? std::bit_cast<std::uint64_t>(guess) : one;
    std::uint64_t lo;
    std::uint64_t hi;
    if (passes(probability, from_bits(start), j)) {
        hi = start;
        for (std::uint64_t step = 1;; step *= 2) {
            const std::uint64_t below = step < hi ? hi - step : 0;
            if (!passes(probability, from_bits(below), j)) {
                lo = below;
                break;
            }
            if (below == 0) {
                return 0.0;
            }
            hi = below;
        }
    } else {
        lo = start;
        for (std::uint64_t step = 1;; step *= 2) {
            if (lo == one) {
                return HUGE_VAL;
            }
            const std::uint64_t above = step < one - lo ? lo + step : one;
            if (passes(probability, from_bits(above), j)) {
                hi = above;
                break;
            }
            lo = above;
        }
    }
    while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (passes(probability, from_bits(mid), j)) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return from_bits(hi);
}

} // namespace

std::int64_t sequential_count(const inversion_terms &terms, double u, uniform_state &generator) {
    for (;;) {
        std::int64_t ix = 0;
        double f = terms.qn;
        for (;;) {
            if (u < f) {
                return ix;
            }
            if (ix > INVERSION_RESTART) {
                break;
            }
            u = u - f;
            ix = ix + 1;
            f = f * (terms.g / static_cast<double>(ix) - terms.r);
        }
        u = uniform_deviate(generator);
    }
}

void form_inversion_table(const inversion_terms &terms, inversion_table &table) {
    probabilities probability;
    double f = terms.qn;
    double sum = 0;
    table.formed = 0;
    for (int j = 0; j < inversion_table::SIZE; ++j) {
        if (j > 0) {
            f = f * (terms.g / static_cast<double>(j) - terms.r);
        }
        probability[j] = f;
        sum += f;
        table.bound[j] = least_passing(probability, j, sum);
        table.formed = j + 1;
        if (table.bound[j] >= inversion_table::COVERED_SHARE) {
            break;
        }
    }
    table.covered = table.bound[table.formed - 1];
    std::fill(table.bound.begin() + table.formed, table.bound.end(), HUGE_VAL);
}

std::int64_t table_count(const inversion_terms &terms, const inversion_table &table, double u,
                         uniform_state &generator) {
    if (!(u < table.covered)) {
        return sequential_count(terms, u, generator);
    }
    // The number of bounds at or below u, by halving steps without a branch on u. The last bound
    // formed lies above u, so the count is below SIZE and the steps (SIZE/2 + ... + 1) reach it.
    std::int64_t first = 0;
    for (int half = inversion_table::SIZE / 2; half > 0; half /= 2) {
        first += half * static_cast<std::int64_t>(table.bound[first + half - 1] <= u);
    }
    return first;
}

} // namespace mutfreq
