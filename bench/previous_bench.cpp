// This build against an earlier one (the program named by the environment variable
// MUTFREQ_PREVIOUS_PROGRAM) on the work that runs on the pool of threads and on the reading of
// large inputs, each command run by both programs alternately in every iteration so that the drift
// of a shared machine's speed touches both alike; skipped when the variable is not set.
//
//   analyse_96: `analyse --format tsv -q` of 96 subjects in classic batch records (5 runs of 96
//     wells, two progenitors and four mutants, drawn with a fixed generator), default threads;
//   report_96: the same with --report (the report's likelihood curves run on the pool too);
//   compare_999: `compare` of two subjects of examples/subjects.csv with 999 calibration draws;
//   plan_2000: `plan` of 2 x 48 wells with a comparison, 2000 simulated experiments, likelihood
//     only;
//   read_wide: a wide table of 40000 subjects x 3 runs without run names (about 5 MB) whose last
//     line is refused, so that the whole file is read, hashed and checked and nothing analysed.
//
// Reported per command: median wall seconds of each program and the ratio this build / previous.
#include <benchmark/benchmark.h>

#include "program_run.hpp"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using mutfreq::bench::exit_code_of;
using mutfreq::bench::median_of;

struct workload {
    std::vector<std::string> arguments;
    int exit_code;
};

std::string make_folder() {
    char name[] = "/tmp/mutfreq_previous_XXXXXX";
    return mkdtemp(name) == nullptr ? std::string() : std::string(name);
}

std::string classic_records(const std::string &folder) {
    std::mt19937 random(96);
    std::ofstream out(folder + "/subjects.txt");
    for (int s = 0; s < 96; ++s) {
        double rates[6];
        for (int a = 0; a < 6; ++a) {
            rates[a] = a >= 4 ? std::uniform_real_distribution<double>(0.4, 0.9)(random)
                              : std::uniform_real_distribution<double>(0.0, 0.03)(random);
        }
        out << "5 6 86 88 90 92 94 98 94 98";
        for (int r = 0; r < 5; ++r) {
            const double ge = 0.3 + 0.225 * r;
            out << '\n' << ge << " 96";
            for (const double rate : rates) {
                out << ' '
                    << std::binomial_distribution<int>(96, 1 - std::exp(-rate * 2 * ge))(random);
            }
        }
        out << '\n';
    }
    return folder + "/subjects.txt";
}

std::string refused_wide_table(const std::string &folder) {
    std::mt19937 random(40000);
    std::ofstream out(folder + "/wide.csv");
    out << "subject,progenitors,ge,wells,86,88,90,94,98\n";
    for (int s = 0; s < 40000; ++s) {
        for (int r = 0; r < 3; ++r) {
            out << "S" << s << ",94/98," << 0.5 * (r + 1) << ",96";
            for (int a = 0; a < 5; ++a) {
                out << ','
                    << std::uniform_int_distribution<int>(a < 3 ? 0 : 20, a < 3 ? 3 : 90)(random);
            }
            out << '\n';
        }
    }
    out << "S0,94/98,not a number,96,0,0,0,0,0\n";
    return folder + "/wide.csv";
}

void BM_against_previous(benchmark::State &state) {
    const char *previous = std::getenv("MUTFREQ_PREVIOUS_PROGRAM");
    if (previous == nullptr) {
        state.SkipWithError("MUTFREQ_PREVIOUS_PROGRAM is not set");
        return;
    }
    const std::string folder = make_folder();
    if (folder.empty()) {
        state.SkipWithError("cannot create a folder");
        return;
    }
    const std::string records = classic_records(folder);
    const std::string subjects = std::string(EXAMPLES_DIR) + "/subjects.csv";
    const std::vector<std::pair<std::string, workload>> workloads = {
        {"analyse_96", {{"analyse", "--format", "tsv", "-q", records}, 0}},
        {"report_96",
         {{"analyse", "--format", "tsv", "-q", "--report", folder + "/r.html", records}, 0}},
        {"compare_999",
         {{"compare", "--subjects", "S01,S02", "--simulations", "999", subjects}, 0}},
        {"plan_2000",
         {{"plan", "-q", "--run", "0.5:48", "--run", "1:48", "--progenitor-rate", "0.6", "0.6",
           "--fraction", "0.005", "--compare-to", "0.02", "--likelihood-only"},
          0}},
        {"read_wide", {{"analyse", "-q", refused_wide_table(folder)}, 1}},
    };
    std::vector<std::vector<double>> now(workloads.size());
    std::vector<std::vector<double>> before(workloads.size());
    bool ok = true;
    const auto seconds_of = [&](const workload &w, const char *program) {
        const auto start = std::chrono::steady_clock::now();
        ok = exit_code_of(w.arguments, nullptr, program, true) == w.exit_code && ok;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        double total = 0;
        for (std::size_t i = 0; i < workloads.size(); ++i) {
            before[i].push_back(seconds_of(workloads[i].second, previous));
            now[i].push_back(seconds_of(workloads[i].second, MUTFREQ_PROGRAM));
            total += now[i].back();
        }
        state.SetIterationTime(total);
    }
    std::system(("rm -rf '" + folder + "'").c_str());
    if (!ok) {
        state.SkipWithError("a run did not end with its exit code");
        return;
    }
    for (std::size_t i = 0; i < workloads.size(); ++i) {
        const std::string &name = workloads[i].first;
        state.counters[name + "_s"] = median_of(now[i]);
        state.counters[name + "_previous_s"] = median_of(before[i]);
        state.counters[name + "_ratio"] = median_of(now[i]) / median_of(before[i]);
    }
}
BENCHMARK(BM_against_previous)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
