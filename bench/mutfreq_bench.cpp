// Benchmarks of the hot paths of an analysis, and the floor the full-capacity analysis is held to.
//
// The data sets are the built-in example (3 runs, 3 alleles) and the full-capacity record
// bench/full_capacity.txt (50 runs x 50 alleles, 96 wells per run). The floor is the time of one
// std::exp for every (run, evaluation) pair of the full-capacity analysis: the likelihood needs
// exp(-x ge_k) at every run of every evaluation, so no implementation can do less. After the
// benchmarks the program prints the whole full-capacity analysis as a multiple of the floor.
//
//   cmake --preset default -B build/bench -DMUTFREQ_BUILD_BENCH=ON
//   cmake --build build/bench --target mutfreq_bench && ./build/bench/bench/mutfreq_bench

#include <benchmark/benchmark.h>

#include "program_run.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classic/bootstrap/binomial.hpp"
#include "classic/bootstrap/bootstrap.hpp"
#include "classic/bootstrap/uniform.hpp"
#include "classic/data_input.hpp"
#include "classic/dispatch.hpp"
#include "classic/engine/analysis.hpp"
#include "classic/engine/analysis_state.hpp"
#include "classic/estimate/summary.hpp"
#include "classic/estimate/well_likelihood.hpp"
#include "classic/input.hpp"

namespace mutfreq::bench {
namespace {

using mutfreq::bench::median_of;
using mutfreq::bench::run_mutfreq;

// Calls of well_likelihood times n_runs over the whole full-capacity analysis (the observed
// estimate and the 1000 replicates, score and curvature calls alike) with the clock reading 0: one
// score for every abscissa the step search and the zero finder ask for (an abscissa asked for twice
// counts twice) and one curvature per solve. Counted once with a copy of the program whose
// well_likelihood added n_runs to a counter on every call (602523 score calls and 50050 curvature
// calls, times 50 runs). Other clock readings (1000, 2000, 3000, 12345, 777777) give counts within
// 0.1% of it.
constexpr std::int64_t FULL_CAPACITY_RUN_EVALUATIONS = 32628650;

// The analysis prints progress dots; while one of these lives, standard output goes to /dev/null.
class silenced_stdout {
public:
    silenced_stdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
    }
    ~silenced_stdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    silenced_stdout(const silenced_stdout &) = delete;
    silenced_stdout &operator=(const silenced_stdout &) = delete;

private:
    int saved_;
};

// The data sets as the readers make them; loaded once.
const data_set &example_data() {
    static const data_set data = [] {
        const silenced_stdout quiet; // load_example_data prints the dialogue's prompt
        return load_example_data();
    }();
    return data;
}

const data_set &full_capacity_data() {
    static const data_set data = [] {
        std::FILE *file = std::fopen(FULL_CAPACITY_RECORD, "r");
        if (file == nullptr) {
            std::fprintf(stderr, "cannot open %s\n", FULL_CAPACITY_RECORD);
            std::exit(1);
        }
        set_input_stream(file);
        data_set read = read_batch_data();
        set_input_stream(stdin);
        std::fclose(file);
        return read;
    }();
    return data;
}

const data_set &data_of(bool full_capacity) {
    return full_capacity ? full_capacity_data() : example_data();
}

// The data set prepared, with slot OBSERVED estimated, and the workspace of the classic seed 0.
struct estimated_analysis {
    analysis_record record;
    analysis_workspace work;
};

std::unique_ptr<estimated_analysis> estimated(bool full_capacity) {
    auto analysis = std::make_unique<estimated_analysis>(
        estimated_analysis{prepare_analysis(data_of(full_capacity), BOOTSTRAP_REPLICATES),
                           make_analysis_workspace(0)});
    estimate_observed(analysis->record, analysis->work);
    return analysis;
}

// One score evaluation, as in the rate solve, per iteration; the alleles take turns, each at its
// maximum-likelihood rate.
void BM_well_likelihood(benchmark::State &state) {
    const bool full_capacity = state.range(0) == 50;
    const auto analysis = estimated(full_capacity);
    const analysis_record &st = analysis->record;
    const std::span<const double> ge = model_ge_of(st);
    int a = 0;
    for (auto _ : state) {
        double score;
        well_likelihood(ge, st.seen[a], st.unseen[a], st.prob_floor, REQ_SCORE, &score, nullptr,
                        st.lambda[OBSERVED][a]);
        benchmark::DoNotOptimize(score);
        a = a + 1 == st.n_alleles ? 0 : a + 1;
    }
}
BENCHMARK(BM_well_likelihood)->ArgName("runs")->Arg(3)->Arg(50);

// One draw per iteration with 96 trials: p = 0.1 (mean 9.6, inversion) and p = 0.45 (mean 43.2,
// the rejection method).
void BM_binomial_deviate(benchmark::State &state, double pp) {
    uniform_state generator{};
    seed_uniform(generator, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(binomial_deviate(generator, 96, pp));
    }
}
BENCHMARK_CAPTURE(BM_binomial_deviate, inversion, 0.1);
BENCHMARK_CAPTURE(BM_binomial_deviate, rejection, 0.45);

// One replicate's redraw of every cell of the full-capacity data set (2500 draws with 96 trials
// each, at the observed seen fractions).
void BM_resample_counts(benchmark::State &state) {
    const auto analysis = estimated(true);
    analysis_record &st = analysis->record;
    build_seen_prob(st);
    for (auto _ : state) {
        resample_counts(st, analysis->work.cells, analysis->work.generator);
    }
    benchmark::DoNotOptimize(st.boot_seen);
}
BENCHMARK(BM_resample_counts)->Unit(benchmark::kMicrosecond);

// The point estimates of slot OBSERVED: every allele's rate solve and the summary statistics.
void BM_compute_estimates(benchmark::State &state, bool full_capacity) {
    const auto analysis = estimated(full_capacity);
    for (auto _ : state) {
        compute_estimates(analysis->record, analysis->work.rates, OBSERVED);
    }
}
BENCHMARK_CAPTURE(BM_compute_estimates, example, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_compute_estimates, full_capacity, true)->Unit(benchmark::kMicrosecond);

// The whole analysis of one data set, analyse_data_set with the seed of clock reading 0:
// validation, trimming, the point estimates and the 1000 replicates, with every per-analysis state
// made afresh (the per-cell set-ups of the binomial draws included).
void BM_analysis(benchmark::State &state, bool full_capacity) {
    const data_set &data = data_of(full_capacity);
    double se = 0;
    for (auto _ : state) {
        se = analyse_data_set(data, 0, BOOTSTRAP_REPLICATES).mf_asin_se[REPLICATE];
    }
    benchmark::DoNotOptimize(se);
}
BENCHMARK_CAPTURE(BM_analysis, example, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_analysis, full_capacity, true)->Unit(benchmark::kMillisecond);

// One pass of the floor: one std::exp per (run, evaluation) pair of the full-capacity analysis, on
// arguments that vary over [-16, 0), summed so that none of the calls can be left out.
double floor_pass() {
    static const std::vector<double> arguments = [] {
        std::vector<double> values(1024);
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = -static_cast<double>(i + 1) / 64;
        }
        return values;
    }();
    double sum = 0;
    for (std::int64_t i = 0; i < FULL_CAPACITY_RUN_EVALUATIONS; ++i) {
        sum += std::exp(arguments[static_cast<std::size_t>(i) & 1023]);
    }
    return sum;
}

void BM_exp_floor(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(floor_pass());
    }
    // A label rather than a counter: the CSV report cannot take counters that only some rows have.
    state.SetLabel(std::to_string(FULL_CAPACITY_RUN_EVALUATIONS) + " exp calls");
}
BENCHMARK(BM_exp_floor)->Unit(benchmark::kMillisecond);

// Medians of BM_process, for the summary line.
double process_median_seconds = 0;
double paired_floor_median_seconds = 0;

// The whole program in mode 4 on the full-capacity record, as a lab's script runs it: one process
// per iteration (start, reading, analysis, report), wall-clock time. Before each process one pass
// of the floor is timed as well: the speed of a shared machine drifts from minute to minute, and
// timing the two in turn sets each process against a floor measured seconds before it. Both run on
// the one processor this benchmark started on (the child inherits the affinity), since the
// processors of a virtual machine need not be equally fast at the same moment. Reported: the
// median of the processes, and of the floor passes.
void BM_process(benchmark::State &state) {
    char input_path[] = "/tmp/mutfreq_bench_XXXXXX";
    const int input_fd = mkstemp(input_path);
    if (input_fd < 0) {
        state.SkipWithError("cannot create the input file");
        return;
    }
    close(input_fd);
    {
        std::ifstream record(FULL_CAPACITY_RECORD, std::ios::binary);
        std::ofstream input(input_path, std::ios::binary);
        input << '4' << record.rdbuf();
    }
    cpu_set_t previous_affinity;
    CPU_ZERO(&previous_affinity);
    const bool pinned =
        sched_getaffinity(0, sizeof previous_affinity, &previous_affinity) == 0 && [] {
            const int cpu = sched_getcpu();
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu < 0 ? 0 : cpu, &one);
            return sched_setaffinity(0, sizeof one, &one) == 0;
        }();
    using clock = std::chrono::steady_clock;
    std::vector<double> process_seconds;
    std::vector<double> floor_seconds;
    for (auto _ : state) {
        const auto floor_start = clock::now();
        benchmark::DoNotOptimize(floor_pass());
        const auto process_start = clock::now();
        const bool ended_normally = run_mutfreq({}, input_path);
        const auto process_end = clock::now();
        if (!ended_normally) {
            state.SkipWithError("the program did not end normally");
            break;
        }
        floor_seconds.push_back(std::chrono::duration<double>(process_start - floor_start).count());
        process_seconds.push_back(
            std::chrono::duration<double>(process_end - process_start).count());
        state.SetIterationTime(process_seconds.back());
    }
    unlink(input_path);
    if (pinned) {
        sched_setaffinity(0, sizeof previous_affinity, &previous_affinity);
    }
    if (!process_seconds.empty()) {
        process_median_seconds = median_of(process_seconds);
        paired_floor_median_seconds = median_of(floor_seconds);
        std::array<char, 96> label{};
        std::snprintf(label.data(), label.size(), "median %.1f ms, floor alongside %.1f ms",
                      process_median_seconds * 1e3, paired_floor_median_seconds * 1e3);
        state.SetLabel(label.data());
    }
}
BENCHMARK(BM_process)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The console report, remembering the real time per iteration of every benchmark (the median when
// repetitions are asked for) so that the analysis can be set against the floor at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run> &reports) override {
        for (const Run &run : reports) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && (run.run_type == Run::RT_Iteration || median)) {
                const std::string &args = run.run_name.args;
                const std::string name =
                    run.run_name.function_name + (args.empty() ? "" : "/" + args);
                seconds_[name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    double seconds(const std::string &name) const {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> seconds_;
};

} // namespace
} // namespace mutfreq::bench

int main(int argc, char **argv) {
    using mutfreq::bench::ratio_reporter;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ratio_reporter reporter(isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_Color
                                                       : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double floor = reporter.seconds("BM_exp_floor");
    if (floor > 0) {
        std::printf("\nfloor (%lld exp calls) %.1f ms\n",
                    static_cast<long long>(mutfreq::bench::FULL_CAPACITY_RUN_EVALUATIONS),
                    floor * 1e3);
        const double analysis = reporter.seconds("BM_analysis/full_capacity");
        if (analysis > 0) {
            std::printf("full-capacity analysis %.1f ms: ratio %.2f\n", analysis * 1e3,
                        analysis / floor);
        }
    }
    const double process = mutfreq::bench::process_median_seconds;
    const double paired_floor = mutfreq::bench::paired_floor_median_seconds;
    if (process > 0 && paired_floor > 0) {
        std::printf(
            "mode 4 process, median of 5, %.1f ms, floor timed alongside %.1f ms: ratio %.2f\n",
            process * 1e3, paired_floor * 1e3, process / paired_floor);
    }
    return 0;
}
