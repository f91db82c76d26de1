// Coverage study of the profile-likelihood intervals of the ratio phi_1 / phi_2 and the difference
// phi_1 - phi_2 of two subjects' mutant fractions (inference/fraction_comparison.hpp,
// contrast_fractions), by simulation from the single-hit model.
//
// Design: the 2 x 48 design of bench/coverage_study.cpp for each subject (2 runs of 48 wells, ge
// 0.5 and 1, two progenitors of rate 0.6 each, one mutant whose rate sets the true fraction), the
// two subjects drawn independently with the true fractions of each row. The count of allele i in
// run k is Binomial(wells_k, 1 - exp(-rate_i * 2 ge_k)), drawn well by well from a 64-bit Mersenne
// Twister (std::mt19937_64, whose output the standard fixes) seeded through std::seed_seq with
// (STUDY_SEED, design, data set, subject): the same table on every machine and for any number of
// threads.
//
// Per design and figure the table gives the coverage of the 95% interval in % with its Monte Carlo
// standard error sqrt(c (1 - c) / n), the share of intervals missing the truth from below
// (interval entirely above it) and from above, the share of pairs in which the second subject
// showed no mutant (the ratio then has no estimate and no upper end), how many intervals had an
// unknown end, and the median width (the ratio's on the log scale, over the intervals bounded on
// both sides).
//
//   cmake --preset default -B build/bench -DMUTFREQ_BUILD_BENCH=ON
//   cmake --build build/bench --target ratio_coverage_study
//   ./build/bench/bench/ratio_coverage_study [pairs-per-design] [threads] [level]
//
// bench/ratio_coverage_study.txt holds its output with the defaults (2000 pairs per design, 0.95).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "inference/fraction_comparison.hpp"
#include "inference/profile.hpp"
#include "state/data_set.hpp"
#include "support/work_pool.hpp"

namespace mutfreq::study {
namespace {

constexpr std::uint64_t STUDY_SEED = 20270103;
// 2000 pairs: a coverage near 95% has a Monte Carlo standard error of 0.5%.
constexpr int DEFAULT_PAIRS = 2000;
// The 2 x 48 design of bench/coverage_study.cpp.
const std::vector<double> GE = {0.5, 1.0};
const std::vector<std::int32_t> WELLS = {48, 48};
constexpr double PROGENITOR_RATE = 0.6;

struct design {
    double first;  // true mutant fraction of the first subject
    double second; // and of the second
};

// From the ratio 1 with plenty of mutant wells (about 9 per subject at 0.05) down to a second
// subject that sees no mutant in about 40% of experiments (0.005).
const std::vector<design> DESIGNS = {
    {0.05, 0.05}, {0.10, 0.05}, {0.05, 0.02},  {0.02, 0.02},
    {0.02, 0.05}, {0.01, 0.01}, {0.02, 0.005},
};

// A subject of the design with true mutant fraction f: one mutant whose rate m gives m / (m + p) =
// f with the progenitors' total p.
data_set simulate(double f, std::mt19937_64 &random) {
    const double progenitors = 2 * PROGENITOR_RATE;
    const std::vector<double> rates = {PROGENITOR_RATE, PROGENITOR_RATE, f / (1 - f) * progenitors};
    data_set s;
    s.ge = GE;
    s.wells = WELLS;
    s.progenitor = {100, 101};
    s.allele_size = {100, 101, 200};
    for (const double rate : rates) {
        std::vector<std::int32_t> row;
        for (std::size_t k = 0; k < GE.size(); ++k) {
            const double p = -std::expm1(-rate * 2 * GE[k]);
            std::int32_t seen = 0;
            for (std::int32_t w = 0; w < WELLS[k]; ++w) {
                // 53 random bits: a uniform double in [0, 1).
                seen += static_cast<double>(random() >> 11) * 0x1p-53 < p;
            }
            row.push_back(seen);
        }
        s.seen_count.push_back(row);
    }
    return s;
}

std::mt19937_64 stream_of(std::uint32_t design, std::uint32_t pair, std::uint32_t subject) {
    std::seed_seq seq{static_cast<std::uint32_t>(STUDY_SEED), design, pair, subject};
    return std::mt19937_64(seq);
}

// What one pair gives for one figure.
struct judgement {
    bool covered = false;
    bool above = false; // the interval lies above the truth
    bool below = false;
    bool unknown = false;
    double width = NAN; // NaN where an end is not a number
};

judgement judge(const interval &i, double truth, bool log_scale) {
    judgement o;
    o.unknown = !i.known();
    o.covered = i.contains(truth);
    o.above = i.lower.extended() > truth;
    o.below = i.upper.extended() < truth;
    if (i.finite()) {
        const double lo = i.lower.extended();
        const double hi = i.upper.extended();
        o.width = log_scale ? (lo > 0 ? std::log(hi / lo) : INFINITY) : hi - lo;
    }
    return o;
}

struct tally {
    long covered = 0, above = 0, below = 0, unknown = 0;
    std::vector<double> widths;
    void add(const judgement &o) {
        covered += o.covered;
        above += o.above;
        below += o.below;
        unknown += o.unknown;
        if (std::isfinite(o.width)) {
            widths.push_back(o.width);
        }
    }
};

double median(std::vector<double> v) {
    if (v.empty()) {
        return NAN;
    }
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void print_row(const char *figure, const design &d, const tally &t, int n, long no_mutant) {
    const double c = static_cast<double>(t.covered) / n;
    std::printf("| %.3f / %.3f | %-10s | %5.1f ± %.1f | %4.1f | %4.1f | %5.1f | %ld | %.3g |\n",
                d.first, d.second, figure, 100 * c, 100 * std::sqrt(c * (1 - c) / n),
                100.0 * t.above / n, 100.0 * t.below / n, 100.0 * no_mutant / n, t.unknown,
                median(t.widths));
}

} // namespace
} // namespace mutfreq::study

int main(int argc, char **argv) {
    using namespace mutfreq;
    using namespace mutfreq::study;
    const int n = argc > 1 ? std::atoi(argv[1]) : DEFAULT_PAIRS;
    const int threads =
        argc > 2 ? std::atoi(argv[2]) : static_cast<int>(std::thread::hardware_concurrency());
    const double level = argc > 3 ? std::atof(argv[3]) : mutfreq::DEFAULT_LEVEL;
    if (n < 1 || threads < 1 || !(level > 0 && level < 1)) {
        std::fprintf(stderr, "usage: ratio_coverage_study [pairs >= 1] [threads >= 1] [level]\n");
        return 2;
    }
    const inference::critical_values critical = inference::critical_values_at(level);
    const auto start = std::chrono::steady_clock::now();
    std::printf("Ratio and difference of two subjects' mutant fractions, 2 x 48 wells each (ge 0.5 "
                "and 1, progenitor rates 0.6 and 0.6, one mutant); %d pairs per design, level "
                "%g.\n",
                n, level);
    std::printf("Coverage in %% ± Monte Carlo SE; above/below: interval entirely above/below the "
                "truth, %%; none: pairs whose second subject saw no mutant, %%; unknown: intervals "
                "with an unknown end; width: median (log scale for the ratio) of intervals bounded "
                "on both sides.\n\n");
    std::printf("| phi_1 / phi_2 | figure | coverage | above | below | none | unknown | width |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (std::size_t di = 0; di < DESIGNS.size(); ++di) {
        const design &d = DESIGNS[di];
        std::vector<judgement> ratio(n), difference(n);
        std::vector<char> none(n, 0);
        run_indexed(static_cast<std::size_t>(n), threads, [&](std::size_t i, std::size_t) {
            std::mt19937_64 a =
                stream_of(static_cast<std::uint32_t>(di), static_cast<std::uint32_t>(i), 0);
            std::mt19937_64 b =
                stream_of(static_cast<std::uint32_t>(di), static_cast<std::uint32_t>(i), 1);
            const data_set first = simulate(d.first, a);
            const data_set second = simulate(d.second, b);
            const auto ma = inference::make_subject_model(first);
            const auto mb = inference::make_subject_model(second);
            const inference::fraction_contrasts c =
                inference::contrast_fractions(*ma, *mb, critical);
            ratio[i] = judge(c.ratio.likelihood_interval, d.first / d.second, true);
            difference[i] = judge(c.difference.likelihood_interval, d.first - d.second, false);
            none[i] = second.seen_count[2][0] + second.seen_count[2][1] == 0;
            return true;
        });
        tally tr, td;
        long no_mutant = 0;
        for (int i = 0; i < n; ++i) {
            tr.add(ratio[i]);
            td.add(difference[i]);
            no_mutant += none[i];
        }
        print_row("ratio", d, tr, n, no_mutant);
        print_row("difference", d, td, n, no_mutant);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%.1f s on %d threads\n", seconds, threads);
    return 0;
}
