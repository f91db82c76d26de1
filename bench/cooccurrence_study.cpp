// Size and power of the per-well checks of calling/well_checks.hpp, by simulation.
//
// A plate: each run holds `wells` wells at `ge`; in each well the number of molecules of allele a
// is Poisson(2 rate_a ge) (the single-hit model: P(seen) = 1 - exp(-2 rate_a ge)), independently
// of the other alleles, for both progenitors and for MUTANTS mutant sizes. An excess is made by
// clumps: a further Poisson(2 clump ge) number of pairs per well, each pair one molecule of each
// progenitor travelling together (clumped DNA; cross-contamination between wells acts alike). For
// each design the study draws PLATES plates (two runs each) from a 64-bit Mersenne Twister seeded
// with (STUDY_SEED, design, plate) and gives the share of plates flagged at alpha = 0.05 by
//   - Fisher's exact test of both progenitors in one well, in the first run alone;
//   - the stratified exact test over both runs;
//   - the test of mutants found with more than one other allele, over both runs (approximate: its
//     chance is estimated from the run's shares of wells).
// Without clumps the share is the test's size, which must not exceed 0.05 beyond Monte Carlo error
// (with 10000 plates its standard error at 0.05 is 0.0022); with clumps it is the power.
//
//   cmake --preset default -B build/bench -DMUTFREQ_BUILD_BENCH=ON
//   cmake --build build/bench --target cooccurrence_study
//   ./build/bench/bench/cooccurrence_study [plates-per-design]
//
// bench/cooccurrence_study.txt holds its output with the defaults.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "calling/well_checks.hpp"

namespace {

constexpr std::uint64_t STUDY_SEED = 20240917;
constexpr int DEFAULT_PLATES = 10000;
constexpr int MUTANTS = 3;
constexpr double MUTANT_RATE = 0.01; // per mutant size

struct design {
    const char *name;
    int wells;    // per run
    double ge;    // of both runs
    double rate1; // progenitors
    double rate2;
    double clump; // rate of clumped pairs; 0: independent
};

const design DESIGNS[] = {
    {"44 wells, ge 0.75, P(seen) 0.53/0.49", 44, 0.75, 0.5, 0.45, 0},
    {"96 wells, ge 0.5, P(seen) 0.26/0.26", 96, 0.5, 0.3, 0.3, 0},
    {"44 wells, ge 0.5, P(seen) 0.1/0.1", 44, 0.5, 0.105, 0.105, 0},
    {"24 wells, ge 1, P(seen) 0.86/0.86", 24, 1.0, 1.0, 1.0, 0},
    {"384 wells, ge 0.3, P(seen) 0.26/0.18", 384, 0.3, 0.5, 0.33, 0},
    {"44 wells, ge 0.75, clumps 0.05", 44, 0.75, 0.5, 0.45, 0.05},
    {"44 wells, ge 0.75, clumps 0.1", 44, 0.75, 0.5, 0.45, 0.1},
    {"44 wells, ge 0.75, clumps 0.2", 44, 0.75, 0.5, 0.45, 0.2},
    {"96 wells, ge 0.5, clumps 0.1", 96, 0.5, 0.3, 0.3, 0.1},
};

std::vector<mutfreq::inference::check_well> draw_plate(const design &d, std::mt19937_64 &random) {
    std::vector<mutfreq::inference::check_well> wells;
    std::poisson_distribution<int> first(2 * d.rate1 * d.ge);
    std::poisson_distribution<int> second(2 * d.rate2 * d.ge);
    std::poisson_distribution<int> clumps(2 * d.clump * d.ge);
    std::poisson_distribution<int> mutant(2 * MUTANT_RATE * d.ge);
    for (std::size_t run = 0; run < 2; ++run) {
        for (int w = 0; w < d.wells; ++w) {
            mutfreq::inference::check_well well{run, false, {}};
            const int pairs = d.clump > 0 ? clumps(random) : 0;
            if (first(random) + pairs > 0) {
                well.alleles.push_back(94);
            }
            if (second(random) + pairs > 0) {
                well.alleles.push_back(98);
            }
            for (int m = 0; m < MUTANTS; ++m) {
                if (mutant(random) > 0) {
                    well.alleles.push_back(102 + 4 * m);
                }
            }
            wells.push_back(std::move(well));
        }
    }
    return wells;
}

} // namespace

int main(int argc, char **argv) {
    const int plates = argc > 1 ? std::atoi(argv[1]) : DEFAULT_PLATES;
    if (plates < 1) {
        std::fprintf(stderr, "usage: cooccurrence_study [plates-per-design]\n");
        return 2;
    }
    std::printf("Share of plates flagged at alpha = 0.05 (%d plates of two runs per design; "
                "seed %llu)\n\n",
                plates, static_cast<unsigned long long>(STUDY_SEED));
    std::printf("%-40s %12s %12s %14s %10s\n", "design", "Fisher run1", "stratified",
                "crowded mutant", "mean both");
    for (std::size_t d = 0; d < sizeof DESIGNS / sizeof DESIGNS[0]; ++d) {
        int fisher = 0;
        int stratified = 0;
        int crowded = 0;
        double both = 0;
        for (int p = 0; p < plates; ++p) {
            std::seed_seq seed{static_cast<std::uint32_t>(STUDY_SEED),
                               static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(p)};
            std::mt19937_64 random(seed);
            const auto wells = draw_plate(DESIGNS[d], random);
            const auto results = mutfreq::inference::check_wells(wells, 2, {94, 98}, 0.95);
            fisher += results.pairs[0].p < mutfreq::inference::CHECK_ALPHA ? 1 : 0;
            stratified += results.pairs_total.p < mutfreq::inference::CHECK_ALPHA ? 1 : 0;
            crowded += results.crowded_mutants_total.p < mutfreq::inference::CHECK_ALPHA ? 1 : 0;
            both += results.pairs_total.observed;
        }
        std::printf("%-40s %12.4f %12.4f %14.4f %10.2f\n", DESIGNS[d].name,
                    static_cast<double>(fisher) / plates, static_cast<double>(stratified) / plates,
                    static_cast<double>(crowded) / plates, both / plates);
    }
    return 0;
}
