// The calibrated comparison and the power search, as a user runs them: the program itself with its
// defaults (the number of processors as threads), its output to /dev/null.
//
// BM_compare_two_subjects: `mutfreq compare` of two subjects of 2 runs x 48 wells (ge 0.5 and 1,
// progenitor rates 0.6 and 0.6, the first at a mutant fraction of 0.005 and the second at 0.02, the
// counts of the plan's first simulated experiment of each), 999 parametric-bootstrap draws.
//
// BM_plan_power_against_previous: `mutfreq plan --run 0.5:96 --run 1:96 --run 2:48
// --progenitor-rate 0.6 0.6 --fraction 0.005 --compare-to 0.02 --power 0.8 --likelihood-only`,
// and the same command of the program named by the environment variable
// MUTFREQ_PREVIOUS_PROGRAM (an earlier build), run alternately in every iteration so that the
// drift of a shared machine's speed touches both alike; skipped when the variable is not set.
//
// Reported: median wall seconds (and the ratio this build / the previous one).
#include <benchmark/benchmark.h>

#include "program_run.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "commands/command_options.hpp"
#include "plan/design.hpp"
#include "plan/simulate.hpp"

namespace {

using mutfreq::bench::median_of;
using mutfreq::bench::run_mutfreq;

const mutfreq::plan::plan_design DESIGN{{0.5, 1.0}, {48, 48}};

double seconds_of(const std::vector<std::string> &arguments, const char *program, bool &ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = run_mutfreq(arguments, "/dev/null", program) && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_compare_two_subjects(benchmark::State &state) {
    char directory_name[] = "/tmp/mutfreq_compare_bench_XXXXXX";
    if (mkdtemp(directory_name) == nullptr) {
        state.SkipWithError("cannot create a directory");
        return;
    }
    const std::string directory = directory_name;
    const std::string file = directory + "/two.csv";
    {
        std::ofstream out(file);
        out << "subject,progenitors,ge,wells,100,101,102\n";
        for (const double fraction : {0.005, 0.02}) {
            const mutfreq::plan::plan_truth truth{{0.6, 0.6}, fraction, 1};
            const mutfreq::count_table count = mutfreq::plan::draw_counts(
                DESIGN, mutfreq::plan::allele_rates(truth), mutfreq::DEFAULT_SEED, 0, 0);
            for (std::size_t k = 0; k < DESIGN.ge.size(); ++k) {
                out << "F" << fraction << ",100/101," << DESIGN.ge[k] << ',' << DESIGN.wells[k];
                for (const std::vector<std::int32_t> &row : count) {
                    out << ',' << row[k];
                }
                out << '\n';
            }
        }
    }
    std::vector<double> seconds;
    bool ok = true;
    for (auto _ : state) {
        seconds.push_back(seconds_of({"compare", file}, MUTFREQ_PROGRAM, ok));
        state.SetIterationTime(seconds.back());
    }
    std::system(("rm -rf '" + directory + "'").c_str());
    if (!ok) {
        state.SkipWithError("a run did not end with exit code 0");
        return;
    }
    state.counters["compare_s"] = median_of(seconds);
}
BENCHMARK(BM_compare_two_subjects)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

void BM_plan_power_against_previous(benchmark::State &state) {
    const char *previous = std::getenv("MUTFREQ_PREVIOUS_PROGRAM");
    if (previous == nullptr) {
        state.SkipWithError("MUTFREQ_PREVIOUS_PROGRAM is not set");
        return;
    }
    const std::vector<std::string> plan = {"plan",    "--run",        "0.5:96",
                                           "--run",   "1:96",         "--run",
                                           "2:48",    "-q",           "--progenitor-rate",
                                           "0.6",     "0.6",          "--fraction",
                                           "0.005",   "--compare-to", "0.02",
                                           "--power", "0.8",          "--likelihood-only"};
    std::vector<double> now;
    std::vector<double> before;
    bool ok = true;
    for (auto _ : state) {
        before.push_back(seconds_of(plan, previous, ok));
        now.push_back(seconds_of(plan, MUTFREQ_PROGRAM, ok));
        state.SetIterationTime(now.back());
    }
    if (!ok) {
        state.SkipWithError("a run did not end with exit code 0");
        return;
    }
    state.counters["now_s"] = median_of(now);
    state.counters["previous_s"] = median_of(before);
    state.counters["ratio"] = median_of(now) / median_of(before);
}
BENCHMARK(BM_plan_power_against_previous)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
