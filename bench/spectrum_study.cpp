// Coverage study of the spectrum's likelihood intervals (inference/spectrum.hpp), by simulation
// from the single-hit model as in coverage_study.cpp: the count of allele i in run k is
// Binomial(wells_k, 1 - exp(-rate_i * 2 ge_k)), drawn well by well from std::mt19937_64 seeded with
// (STUDY_SEED, design, data set), so the table is the same on every machine and for any number of
// threads.
//
// Each design gives progenitor sizes and rates and mutants with sizes (repeat unit 2 bp) and
// rates; the table gives, per design, the coverage of the 95% interval of
//   - the subject's expansion fraction (expansions' rates over all rates),
//   - the expansion share of the larger progenitor's lineage (its expansions over its mutants),
//   - the fraction of the larger progenitor's lineage (its mutants over its alleles),
// with the Monte Carlo standard error of each, how often the estimate did not exist (nothing seen
// in the figure's denominator, e.g. no mutant of the lineage for the share: its interval is then
// the whole range and covers), and the intervals with zero width or a NaN end.
//
//   cmake --preset default -B build/bench -DMUTFREQ_BUILD_BENCH=ON
//   cmake --build build/bench --target spectrum_study
//   ./build/bench/bench/spectrum_study [data-sets-per-design] [threads]
//
// bench/spectrum_study.txt holds its output with the defaults (2000 data sets per design).

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "inference/spectrum.hpp"
#include "state/data_set.hpp"

namespace mutfreq::study {
namespace {

constexpr std::uint64_t STUDY_SEED = 20240616;
constexpr int DEFAULT_DATA_SETS = 2000;
constexpr double LEVEL = 0.95;
constexpr double REPEAT_UNIT = 2;

struct allele {
    std::int32_t size;
    double rate;
};

struct design {
    std::string name;
    std::vector<double> ge;
    std::vector<std::int32_t> wells;
    std::vector<allele> progenitors; // one: a homozygous subject
    std::vector<allele> mutants;
};

// Mutant total such that mutants / (mutants + progenitors) = f.
double mutants_for_fraction(double f, double progenitor_total) {
    return f / (1 - f) * progenitor_total;
}

// The designs of coverage_study.cpp with sizes given to the mutants (expansions and contractions of
// the progenitors 100 and 120 bp), and a design of two lineages of different instability.
std::vector<design> designs() {
    std::vector<design> d = {
        {"example-like",
         {0.75, 0.75, 0.75},
         {120, 120, 88},
         {{100, 0.57}, {120, 0.81}},
         {{124, 0.023}}},
        {"five mutants",
         {0.5, 1.0, 1.5, 2.0, 2.5},
         {96, 96, 96, 96, 96},
         {{100, 0.5}, {120, 0.6}},
         {{96, 0.004}, {104, 0.004}, {116, 0.004}, {124, 0.004}, {126, 0.004}}},
        {"homozygous", {0.3, 0.6, 1.2}, {96, 96, 96}, {{120, 1.0}}, {{124, 0.02}, {118, 0.01}}},
    };
    for (const double f : {0.01, 0.05}) {
        // One expansion and one contraction of the larger progenitor, 3 : 1.
        const double m = mutants_for_fraction(f, 1.2);
        char name[64];
        std::snprintf(name, sizeof name, "2x48 fraction %.2f", f);
        d.push_back({name,
                     {0.5, 1.0},
                     {48, 48},
                     {{100, 0.6}, {120, 0.6}},
                     {{122, 0.75 * m}, {118, 0.25 * m}}});
    }
    // The larger progenitor's mutants 5 times the smaller's, expansions 3 times contractions in
    // each lineage; 3% of all molecules mutant.
    const double m = mutants_for_fraction(0.03, 1.2);
    const double small = m / 6, large = 5 * m / 6;
    d.push_back({"two lineages 5:1, exp:con 3:1",
                 {0.5, 1.0, 1.5, 2.0, 2.5},
                 {96, 96, 96, 96, 96},
                 {{100, 0.6}, {120, 0.6}},
                 {{102, 0.75 * small},
                  {98, 0.25 * small},
                  {122, 0.5 * large},
                  {126, 0.25 * large},
                  {118, 0.25 * large}}});
    return d;
}

// The true figures of a design.
struct truth {
    double expansion_fraction;
    double larger_share;
    double larger_fraction;
};

truth true_figures(const design &d) {
    const std::int32_t larger = d.progenitors.back().size;
    const std::int32_t smaller = d.progenitors.front().size;
    double total = 0, expansions = 0, larger_mutants = 0, larger_expansions = 0;
    for (const allele &p : d.progenitors) {
        total += p.rate;
    }
    for (const allele &m : d.mutants) {
        total += m.rate;
        const bool in_larger =
            std::abs(m.size - larger) < std::abs(m.size - smaller) || d.progenitors.size() == 1;
        const std::int32_t parent = in_larger ? larger : smaller;
        if (m.size > parent) {
            expansions += m.rate;
        }
        if (in_larger) {
            larger_mutants += m.rate;
            larger_expansions += m.size > parent ? m.rate : 0;
        }
    }
    return {expansions / total, larger_expansions / larger_mutants,
            larger_mutants / (larger_mutants + d.progenitors.back().rate)};
}

data_set simulate(const design &d, std::mt19937_64 &random) {
    data_set s;
    s.ge = d.ge;
    s.wells = d.wells;
    s.progenitor = {d.progenitors.front().size, d.progenitors.back().size};
    std::vector<allele> all = d.progenitors;
    all.insert(all.end(), d.mutants.begin(), d.mutants.end());
    for (const allele &a : all) {
        s.allele_size.push_back(a.size);
        std::vector<std::int32_t> row;
        for (std::size_t k = 0; k < d.ge.size(); ++k) {
            const double p = -std::expm1(-a.rate * 2 * d.ge[k]);
            std::int32_t seen = 0;
            for (std::int32_t w = 0; w < d.wells[k]; ++w) {
                seen += static_cast<double>(random() >> 11) * 0x1p-53 < p;
            }
            row.push_back(seen);
        }
        s.seen_count.push_back(row);
    }
    return s;
}

struct tally {
    int covered = 0;
    int not_estimable = 0;
    int degenerate = 0; // zero width, NaN end or no interval
};

void count(tally &t, const inference::spectrum_figure &f, double value) {
    if (!f.estimate) {
        ++t.not_estimable;
    }
    if (!f.likelihood_interval ||
        !(f.likelihood_interval->lower.extended() < f.likelihood_interval->upper.extended())) {
        ++t.degenerate;
        return;
    }
    if (f.likelihood_interval->contains(value)) {
        ++t.covered;
    }
}

} // namespace
} // namespace mutfreq::study

int main(int argc, char **argv) {
    using namespace mutfreq;
    using namespace mutfreq::study;
    const int n = argc > 1 ? std::atoi(argv[1]) : DEFAULT_DATA_SETS;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 1;
    if (n <= 0 || threads <= 0) {
        std::fprintf(stderr, "usage: spectrum_study [data-sets-per-design] [threads]\n");
        return 2;
    }
    inference::spectrum_settings settings;
    settings.repeat_unit = REPEAT_UNIT;

    std::printf("Spectrum intervals: %d data sets per design; coverage of the %.0f%% likelihood "
                "interval in %% (Monte Carlo s.e. in brackets)\n\n",
                n, 100 * LEVEL);
    std::printf("%-30s %8s %14s %8s %14s %8s %14s %5s %5s\n", "design", "expfrac", "coverage",
                "share", "coverage", "lineage", "coverage", "NE%", "0w");
    const std::vector<design> all = designs();
    for (std::size_t di = 0; di < all.size(); ++di) {
        const design &d = all[di];
        const truth t = true_figures(d);
        std::vector<tally> parts(3 * static_cast<std::size_t>(threads));
        std::atomic<int> next{0};
        const auto work = [&](int thread) {
            tally *mine = &parts[3 * static_cast<std::size_t>(thread)];
            for (int i = next++; i < n; i = next++) {
                std::seed_seq seq{STUDY_SEED, static_cast<std::uint64_t>(di),
                                  static_cast<std::uint64_t>(i)};
                std::mt19937_64 random(seq);
                const data_set data = simulate(d, random);
                const outcome<inference::spectrum_results> made =
                    inference::analyse_spectrum(data, settings, LEVEL);
                // A refused spectrum (a solve that failed) has no figures to count.
                if (!made) {
                    continue;
                }
                const inference::spectrum_results &r = *made;
                count(mine[0], r.expansion_fraction, t.expansion_fraction);
                count(mine[1], r.lineages.back().expansion_share, t.larger_share);
                count(mine[2], r.lineages.back().fraction, t.larger_fraction);
            }
        };
        std::vector<std::thread> pool;
        for (int k = 0; k < threads; ++k) {
            pool.emplace_back(work, k);
        }
        for (std::thread &th : pool) {
            th.join();
        }
        tally sum[3];
        for (int k = 0; k < threads; ++k) {
            for (int f = 0; f < 3; ++f) {
                sum[f].covered += parts[3 * k + f].covered;
                sum[f].not_estimable += parts[3 * k + f].not_estimable;
                sum[f].degenerate += parts[3 * k + f].degenerate;
            }
        }
        const double values[3] = {t.expansion_fraction, t.larger_share, t.larger_fraction};
        std::printf("%-30s", d.name.c_str());
        for (int f = 0; f < 3; ++f) {
            const double p = static_cast<double>(sum[f].covered) / n;
            char cell[32];
            std::snprintf(cell, sizeof cell, "%.1f (%.1f)", 100 * p,
                          100 * std::sqrt(p * (1 - p) / n));
            std::printf(" %8.4f %14s", values[f], cell);
        }
        std::printf(" %5.1f %5d\n", 100.0 * sum[1].not_estimable / n,
                    sum[0].degenerate + sum[1].degenerate + sum[2].degenerate);
        std::fflush(stdout);
    }
    std::printf(
        "\nexpfrac: the subject's true expansion fraction; share: the larger progenitor's "
        "lineage's "
        "true expansion share (the only lineage when homozygous); lineage: that lineage's true "
        "mutant fraction; each followed by the coverage of its interval. NE%%: data sets where "
        "the share has no estimate (no mutant of the lineage seen; its interval is then [0, 1]); "
        "0w: intervals of zero width, with a NaN end or missing, over the three figures.\n");
    return 0;
}
