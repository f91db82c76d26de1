// The calling of wells (call_wells) at two sizes ten times apart, to show that it takes time
// linear in the wells, runs and subjects: every look-up of a name is one probe sequence of an
// open-addressing table, every group of a subject one search through at most MAX_RUNS. Both sizes
// keep their sheets (30 MB and more) out of the processor's caches, so that the ratio measures the
// algorithm rather than the step from cache to memory (20,000 blank runs take 1.7 ms, in cache,
// and 200,000 take 75 ms). What is left
// over 10 times is the memory's: the name tables of the larger size (64 MB against 8 MB) miss the
// translation buffers too. The cases are the shapes that were quadratic:
//   blank_runs  one subject whose wells are each in a run of their own, all blank but the first
//               (runs found by a search through those seen before);
//   subjects    subjects of 8 wells in two runs, each well with both progenitors and stutter and
//               every eighth with a mutant (the groups of the count table found the same way).
// The input is built in memory, so that only the calling is timed.
#include <benchmark/benchmark.h>

#include <string>

#include "calling/well_calls.hpp"
#include "tables/peak_input.hpp"

namespace {

using namespace mutfreq;

void add_peak(peak_input &input, const std::string &sample, double size, double height) {
    input.peaks.push_back(
        peak_row{sample, size, height, 1, static_cast<std::int64_t>(input.peaks.size() + 2)});
}

peak_input blank_runs(std::size_t wells) {
    peak_input input;
    input.files = {input_file_info{}, input_file_info{}};
    input.files[0].name = "sheet.csv";
    input.files[1].name = "peaks.txt";
    for (std::size_t w = 0; w < wells; ++w) {
        std::string sample = "w";
        sample += std::to_string(w);
        std::string run = "R";
        run += std::to_string(w);
        input.sheet.push_back(sheet_row{sample, "S", run, "", w == 0 ? 1.0 : 0.0,
                                        std::array<std::int32_t, 2>{94, 102}, std::nullopt,
                                        static_cast<std::int64_t>(w + 2)});
    }
    add_peak(input, "w0", 94.0, 2000);
    add_peak(input, "w0", 102.0, 2000);
    return input;
}

peak_input subjects(std::size_t wells) {
    peak_input input;
    input.files = {input_file_info{}, input_file_info{}};
    input.files[0].name = "sheet.csv";
    input.files[1].name = "peaks.txt";
    for (std::size_t w = 0; w < wells; ++w) {
        // Names built by appending: GCC 12 warns falsely of an overlap on "w" + std::string.
        std::string sample = "w";
        sample += std::to_string(w);
        std::string subject = "S";
        subject += std::to_string(w / 8);
        input.sheet.push_back(sheet_row{sample, subject, w % 8 < 4 ? "R1" : "R2", "", 0.5,
                                        std::nullopt, std::nullopt,
                                        static_cast<std::int64_t>(w + 2)});
        const double shift = w % 8 < 4 ? 0.0 : 0.7;
        add_peak(input, sample, 90.3 + shift, 250);
        add_peak(input, sample, 94.0 + shift, 2000);
        add_peak(input, sample, 101.4 + shift, 1800);
        if (w % 8 == 3) {
            add_peak(input, sample, 105.1 + shift, 1500);
        }
    }
    return input;
}

template <peak_input (*make)(std::size_t)> void BM_call_wells(benchmark::State &state) {
    const peak_input input = make(static_cast<std::size_t>(state.range(0)));
    calling_options options;
    options.repeat_unit = 4;
    for (auto _ : state) {
        const well_calls calls = call_wells(input, options);
        if (!calls.problems.empty()) {
            state.SkipWithError(format_problem(calls.problems[0]).c_str());
            return;
        }
        benchmark::DoNotOptimize(calls.wells.data());
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_call_wells<blank_runs>)
    ->Name("BM_call_wells/blank_runs")
    ->Arg(200000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_call_wells<subjects>)
    ->Name("BM_call_wells/subjects")
    ->Arg(80000)
    ->Arg(800000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
