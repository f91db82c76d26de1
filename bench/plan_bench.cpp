// A plan of 2000 simulated experiments of the 2 x 48 design against `mutfreq analyse` of the same
// 2000 data sets in one wide file, timed side by side in every iteration so that the drift of a
// shared machine's speed touches both alike. Both are the program itself, with its default
// threads (the number of processors), its output to /dev/null.
//
// The design: runs at ge 0.5 and 1 of 48 wells each, progenitor rates 0.6 and 0.6, mutant fraction
// 0.005; the plan analyses each experiment by the likelihood interval and the classic bootstrap of
// 1000 replicates. The file holds the very data sets the plan draws (plan::draw_counts with the
// plan's default seed), written as subjects of the wide layout.
//
// Reported: the median seconds of each, their ratio (plan / analyse; the target is at most 1), and
// the processors each kept busy (the children's user + system time over the wall time; 2 on a
// machine of two cores that both used).
#include <benchmark/benchmark.h>

#include "program_run.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "commands/command_options.hpp"
#include "plan/design.hpp"
#include "plan/simulate.hpp"

namespace {

using mutfreq::bench::median_of;
using mutfreq::bench::run_mutfreq;

constexpr int SIMULATIONS = 2000;

const mutfreq::plan::plan_design DESIGN{{0.5, 1.0}, {48, 48}};
const mutfreq::plan::plan_truth TRUTH{{0.6, 0.6}, 0.005, 1};

// The 2000 data sets of the plan as a wide table: one line per subject and run.
void write_wide_file(const std::string &path) {
    const std::vector<double> rate = mutfreq::plan::allele_rates(TRUTH);
    std::ofstream out(path);
    out << "subject,progenitors,ge,wells";
    for (std::size_t i = 0; i < rate.size(); ++i) {
        out << ',' << mutfreq::plan::FIRST_PROGENITOR_SIZE + static_cast<int>(i);
    }
    out << '\n';
    for (std::uint32_t j = 0; j < SIMULATIONS; ++j) {
        const mutfreq::count_table count =
            mutfreq::plan::draw_counts(DESIGN, rate, mutfreq::DEFAULT_SEED, j, 0);
        for (std::size_t k = 0; k < DESIGN.ge.size(); ++k) {
            out << "experiment" << j + 1 << ',' << mutfreq::plan::FIRST_PROGENITOR_SIZE << '/'
                << mutfreq::plan::FIRST_PROGENITOR_SIZE + 1 << ',' << DESIGN.ge[k] << ','
                << DESIGN.wells[k];
            for (std::size_t i = 0; i < rate.size(); ++i) {
                out << ',' << count[i][k];
            }
            out << '\n';
        }
    }
}

double children_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct timing {
    double wall = 0;
    double cpu = 0;
};

timing time_run(const std::vector<std::string> &arguments, bool &ok) {
    const double cpu_before = children_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    ok = run_mutfreq(arguments, "/dev/null") && ok;
    timing t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = children_cpu_seconds() - cpu_before;
    return t;
}

void BM_plan_against_analyse(benchmark::State &state) {
    char directory_name[] = "/tmp/mutfreq_plan_bench_XXXXXX";
    if (mkdtemp(directory_name) == nullptr) {
        state.SkipWithError("cannot create a directory");
        return;
    }
    const std::string directory = directory_name;
    const std::string wide = directory + "/experiments.csv";
    write_wide_file(wide);
    const std::vector<std::string> plan = {"plan",
                                           "--run",
                                           "0.5:48",
                                           "--run",
                                           "1:48",
                                           "--fraction",
                                           "0.005",
                                           "-q",
                                           "--progenitor-rate",
                                           "0.6",
                                           "0.6",
                                           "--simulations",
                                           std::to_string(SIMULATIONS)};
    const std::vector<std::string> analyse = {"analyse", "--format", "tsv", "-q", wide};

    std::vector<double> plan_seconds;
    std::vector<double> analyse_seconds;
    std::vector<double> plan_processors;
    std::vector<double> analyse_processors;
    bool ok = true;
    for (auto _ : state) {
        const timing p = time_run(plan, ok);
        const timing a = time_run(analyse, ok);
        plan_seconds.push_back(p.wall);
        analyse_seconds.push_back(a.wall);
        plan_processors.push_back(p.cpu / p.wall);
        analyse_processors.push_back(a.cpu / a.wall);
        state.SetIterationTime(p.wall);
    }
    std::system(("rm -rf '" + directory + "'").c_str());
    if (!ok) {
        state.SkipWithError("a run did not end with exit code 0");
        return;
    }
    state.counters["plan_s"] = median_of(plan_seconds);
    state.counters["analyse_s"] = median_of(analyse_seconds);
    state.counters["ratio"] = median_of(plan_seconds) / median_of(analyse_seconds);
    state.counters["plan_cores"] = median_of(plan_processors);
    state.counters["analyse_cores"] = median_of(analyse_processors);
}
BENCHMARK(BM_plan_against_analyse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
