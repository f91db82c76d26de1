// Binomial counts by sequential inversion, and the same counts looked up in a table of bounds.
//
// Sequential inversion of one deviate u: subtract P(0), P(1), ... from u (each P(i) formed from the
// last by the factor g/i - r, each difference rounded) and stop at the first count i whose
// remainder lies below P(i). The rounded subtraction is non-decreasing in its first operand, so
// every remainder, and with them the count, is a non-decreasing function of u: the search stops at
// a count above j exactly when u is at least bound(j), the least double for which it does. A table
// of bound(0), bound(1), ... therefore gives the count of the sequential search bit for bit, by a
// binary search of a few loads instead of a walk of about n p steps ending in a mispredicted
// branch.
#pragma once

#include <array>
#include <cstdint>

#include "classic/bootstrap/uniform.hpp"

namespace mutfreq {

// The terms of the sequential search for n trials with probability p <= 1/2, q = 1 - p.
struct inversion_terms {
    double qn; // P(0) = q^n
    double r;  // p / q
    double g;  // r (n + 1)
};

// The count of the sequential search from the deviate u. Past the count 111 the search starts
// again from 0 with a fresh deviate from `generator`.
std::int64_t sequential_count(const inversion_terms &terms, double u, uniform_state &generator);

// The bounds of the counts 0 .. formed - 1, until one reaches COVERED_SHARE or the table is full.
struct inversion_table {
    static constexpr int SIZE = 64; // a power of 2: the lookup halves it down to 1
    // Bounds are formed until one of them covers this share of the deviates; a deviate at or above
    // the last one formed is left to the sequential search.
    static constexpr double COVERED_SHARE = 0.999;

    int formed;     // bounds formed
    double covered; // the last bound formed; a deviate below it is counted by the table
    // Non-decreasing; +infinity from `formed` on.
    std::array<double, SIZE> bound;
};

void form_inversion_table(const inversion_terms &terms, inversion_table &table);

// The count of sequential_count(terms, u), from the table where u lies below its last bound.
std::int64_t table_count(const inversion_terms &terms, const inversion_table &table, double u,
                         uniform_state &generator);

} // namespace mutfreq
