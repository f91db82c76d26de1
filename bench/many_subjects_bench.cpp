// One `mutfreq analyse` call on a file of 96 subjects against the same 96 subjects run as 96
// classic mode-4 processes one after another (a lab's script looping over its subjects), timed
// side by side in every iteration so that the drift of a shared machine's speed touches both
// alike. Each iteration times, in turn: analyse with the default threads, analyse with --threads 1,
// and the 96 processes. Reported: the median of each and the two ratios to the 96 processes.
//
// The subjects are a 96-well plate's worth of the usual design: 5 runs of 96 wells with ge spread
// from 0.3 to 1.2, two progenitor alleles with rates 0.4 to 0.9 and four mutants from unseen to
// rare (0 to 0.03), drawn with a fixed generator so that every run of the benchmark sees the same
// file.
#include <benchmark/benchmark.h>

#include "program_run.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using mutfreq::bench::median_of;
using mutfreq::bench::run_mutfreq;

constexpr int SUBJECTS = 96;
constexpr int RUNS = 5;
constexpr int ALLELES = 6;
constexpr int WELLS = 96;

std::string subject_record(std::mt19937 &random) {
    const int sizes[ALLELES] = {86, 88, 90, 92, 94, 98};
    double rates[ALLELES];
    for (int a = 0; a < ALLELES; ++a) {
        rates[a] = a >= 4 ? std::uniform_real_distribution<double>(0.4, 0.9)(random)
                          : std::uniform_real_distribution<double>(0.0, 0.03)(random);
    }
    std::ostringstream record;
    record << RUNS << ' ' << ALLELES;
    for (const int size : sizes) {
        record << ' ' << size;
    }
    record << " 94 98";
    for (int r = 0; r < RUNS; ++r) {
        const double ge = 0.3 + 0.225 * r;
        record << '\n' << ge << ' ' << WELLS;
        for (int a = 0; a < ALLELES; ++a) {
            const double p = 1 - std::exp(-rates[a] * 2 * ge);
            record << ' ' << std::binomial_distribution<int>(WELLS, p)(random);
        }
    }
    return record.str() + "\n";
}

template <typename F> double seconds_of(F work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ninety_six_subjects(benchmark::State &state) {
    char directory_name[] = "/tmp/mutfreq_many_XXXXXX";
    if (mkdtemp(directory_name) == nullptr) {
        state.SkipWithError("cannot create a directory");
        return;
    }
    const std::string directory = directory_name;
    std::mt19937 random(96);
    std::vector<std::string> classic_inputs;
    std::ofstream all(directory + "/subjects.txt");
    for (int s = 0; s < SUBJECTS; ++s) {
        const std::string record = subject_record(random);
        all << record;
        classic_inputs.push_back(directory + "/mode4_" + std::to_string(s) + ".txt");
        std::ofstream(classic_inputs.back()) << '4' << record;
    }
    all.close();
    const std::string subjects = directory + "/subjects.txt";

    std::vector<double> analyse_seconds;
    std::vector<double> one_thread_seconds;
    std::vector<double> processes_seconds;
    bool ok = true;
    for (auto _ : state) {
        analyse_seconds.push_back(seconds_of([&] {
            ok = ok && run_mutfreq({"analyse", "--format", "tsv", "-q", subjects}, "/dev/null");
        }));
        one_thread_seconds.push_back(seconds_of([&] {
            ok = ok && run_mutfreq({"analyse", "--format", "tsv", "-q", "--threads", "1", subjects},
                                   "/dev/null");
        }));
        processes_seconds.push_back(seconds_of([&] {
            for (const std::string &input : classic_inputs) {
                ok = ok && run_mutfreq({}, input.c_str());
            }
        }));
        state.SetIterationTime(analyse_seconds.back());
    }
    std::system(("rm -rf '" + directory + "'").c_str());
    if (!ok) {
        state.SkipWithError("a run did not end with exit code 0");
        return;
    }
    const double analyse = median_of(analyse_seconds);
    const double one_thread = median_of(one_thread_seconds);
    const double processes = median_of(processes_seconds);
    state.counters["analyse_s"] = analyse;
    state.counters["threads1_s"] = one_thread;
    state.counters["mode4_x96_s"] = processes;
    state.counters["ratio"] = analyse / processes;
    state.counters["ratio_threads1"] = one_thread / processes;
}
BENCHMARK(BM_ninety_six_subjects)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The cost of the HTML report: `mutfreq analyse` on the same 96 subjects with and without
// --report, side by side in every iteration, on the default threads and on one thread (where the
// likelihood analyses and profile curves the report needs get no help from a second core).
// Reported: the medians and the medians of the differences; the report should add under a second.
void BM_report_of_ninety_six_subjects(benchmark::State &state) {
    char directory_name[] = "/tmp/mutfreq_report_XXXXXX";
    if (mkdtemp(directory_name) == nullptr) {
        state.SkipWithError("cannot create a directory");
        return;
    }
    const std::string directory = directory_name;
    std::mt19937 random(96);
    std::ofstream all(directory + "/subjects.txt");
    for (int s = 0; s < SUBJECTS; ++s) {
        all << subject_record(random);
    }
    all.close();
    const std::string subjects = directory + "/subjects.txt";
    const std::string report = directory + "/report.html";

    struct timing {
        std::vector<double> plain;
        std::vector<double> with_report;
        std::vector<double> extra;
    };
    timing threads;
    timing one_thread;
    bool ok = true;
    const auto measure = [&](timing &t, const std::vector<std::string> &extra_arguments) {
        std::vector<std::string> plain = {"analyse", "--format", "tsv", "-q"};
        plain.insert(plain.end(), extra_arguments.begin(), extra_arguments.end());
        std::vector<std::string> reported = plain;
        reported.insert(reported.end(), {"--report", report});
        plain.push_back(subjects);
        reported.push_back(subjects);
        t.plain.push_back(seconds_of([&] { ok = ok && run_mutfreq(plain, "/dev/null"); }));
        t.with_report.push_back(seconds_of([&] { ok = ok && run_mutfreq(reported, "/dev/null"); }));
        t.extra.push_back(t.with_report.back() - t.plain.back());
    };
    for (auto _ : state) {
        measure(threads, {});
        measure(one_thread, {"--threads", "1"});
        state.SetIterationTime(threads.with_report.back());
    }
    std::ifstream written(report, std::ios::binary | std::ios::ate);
    const double report_bytes = written ? static_cast<double>(written.tellg()) : 0;
    std::system(("rm -rf '" + directory + "'").c_str());
    if (!ok) {
        state.SkipWithError("a run did not end with exit code 0");
        return;
    }
    state.counters["analyse_s"] = median_of(threads.plain);
    state.counters["with_report_s"] = median_of(threads.with_report);
    state.counters["report_extra_s"] = median_of(threads.extra);
    state.counters["threads1_analyse_s"] = median_of(one_thread.plain);
    state.counters["threads1_with_report_s"] = median_of(one_thread.with_report);
    state.counters["threads1_report_extra_s"] = median_of(one_thread.extra);
    state.counters["report_bytes"] = report_bytes;
}
BENCHMARK(BM_report_of_ninety_six_subjects)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
