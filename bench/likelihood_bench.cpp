// Benchmarks of the likelihood analysis (inference/likelihood_analysis.hpp): the whole analysis
// of one subject (every allele's rate interval and fit, the total's, d0's and the ge's intervals,
// the mutant fraction's interval) on the built-in example and on the full-capacity record
// bench/full_capacity.txt (50 runs x 50 alleles, 96 wells per run), and the mutant fraction's
// interval alone. Compare with BM_analysis/full_capacity of mutfreq_bench: the classic analysis of
// the same record with its 1000 bootstrap replicates.
//
//   cmake --preset default -B build/bench -DMUTFREQ_BUILD_BENCH=ON
//   cmake --build build/bench --target likelihood_bench && ./build/bench/bench/likelihood_bench

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "inference/fraction_comparison.hpp"
#include "inference/likelihood_analysis.hpp"
#include "inference/profile.hpp"
#include "state/data_set.hpp"

namespace mutfreq::bench {
namespace {

// The batch record: n_runs n_alleles, the sizes, the two progenitor sizes, then per run: ge,
// wells and one count per allele.
data_set read_record(const char *path) {
    std::ifstream in(path);
    data_set d;
    std::int32_t runs = 0, alleles = 0;
    in >> runs >> alleles;
    d.allele_size.resize(alleles);
    for (auto &s : d.allele_size) {
        in >> s;
    }
    in >> d.progenitor[0] >> d.progenitor[1];
    d.seen_count.assign(alleles, std::vector<std::int32_t>(runs));
    d.ge.resize(runs);
    d.wells.resize(runs);
    for (std::int32_t k = 0; k < runs; ++k) {
        in >> d.ge[k] >> d.wells[k];
        for (std::int32_t a = 0; a < alleles; ++a) {
            in >> d.seen_count[a][k];
        }
    }
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(1);
    }
    return d;
}

const data_set &full_capacity() {
    static const data_set d = read_record(FULL_CAPACITY_RECORD);
    return d;
}

const data_set &example() {
    static const data_set d = {"example",      {88, 94, 98},
                               {94, 98},       {0.75, 0.75, 0.75},
                               {120, 120, 88}, {{3, 5, 3}, {66, 60, 63}, {88, 55, 88}}};
    return d;
}

void BM_likelihood_analysis(benchmark::State &state, bool full) {
    const data_set &d = full ? full_capacity() : example();
    for (auto _ : state) {
        benchmark::DoNotOptimize(inference::analyse_likelihood(d, 0.95));
    }
}
BENCHMARK_CAPTURE(BM_likelihood_analysis, example, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_likelihood_analysis, full_capacity, true)->Unit(benchmark::kMillisecond);

void BM_fraction_interval(benchmark::State &state) {
    const auto model = inference::make_subject_model(full_capacity());
    const inference::critical_values q = inference::critical_values_at(0.95);
    for (auto _ : state) {
        inference::profile_workspace work;
        benchmark::DoNotOptimize(inference::fraction_interval(*model, q, work));
    }
}
BENCHMARK(BM_fraction_interval)->Unit(benchmark::kMillisecond);

// mutfreq compare of two subjects of 2 runs x 48 wells (ge 0.5 and 1) with few mutants, as
// compare runs it by default: the likelihood-ratio test calibrated by 999 parametric-bootstrap
// draws on every processor; beside it the chi-square test alone (Arg 0).
data_set two_by_48(std::int32_t mutant_first, std::int32_t mutant_second) {
    data_set d;
    d.allele_size = {94, 98, 92};
    d.progenitor = {94, 98};
    d.ge = {0.5, 1.0};
    d.wells = {48, 48};
    d.seen_count = {{21, 33}, {20, 34}, {mutant_first, mutant_second}};
    return d;
}

void BM_compare_two_subjects(benchmark::State &state) {
    const data_set pair[] = {two_by_48(0, 0), two_by_48(1, 2)};
    inference::calibration_settings settings;
    settings.simulations = static_cast<int>(state.range(0));
    const unsigned processors = std::thread::hardware_concurrency();
    settings.threads = processors == 0 ? 1 : static_cast<int>(processors);
    for (auto _ : state) {
        benchmark::DoNotOptimize(inference::compare_fractions(pair, settings));
    }
}
BENCHMARK(BM_compare_two_subjects)
    ->ArgName("draws")
    ->Arg(0)
    ->Arg(inference::DEFAULT_CALIBRATION_SIMULATIONS)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace mutfreq::bench

BENCHMARK_MAIN();
