// The page's analysis of the example with every download from one run, against one run of the
// JSON and the report alone and against the three runs the page would need with one format a run
// (JSON and report, then TSV, then CSV). The entry function of the page's module
// (run_command_line, which web/entry.cpp calls) runs in this process on one thread, as in the
// page, with the page's arguments; the arms are timed side by side in every iteration so that the
// drift of a shared machine's speed touches all alike. Reported: the median of each and the
// ratios to the one run of JSON and report (every download: at most 1.2 is the aim).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/run_command.hpp"
#include "program_run.hpp"

namespace {

using mutfreq::bench::median_of;

const std::string EXAMPLE = std::string(EXAMPLES_DIR) + "/subjects.csv";

// Runs `mutfreq analyse` with the page's options and `outputs`; false where it fails.
bool run_analyse(const std::vector<std::string> &outputs) {
    std::vector<std::string> arguments = {"mutfreq",      "analyse", "--seed",  "12345",
                                          "--replicates", "1000",    "--level", "0.95",
                                          "--threads",    "1",       "--quiet"};
    arguments.insert(arguments.end(), outputs.begin(), outputs.end());
    arguments.push_back(EXAMPLE);
    std::vector<const char *> argv;
    for (const std::string &argument : arguments) {
        argv.push_back(argument.c_str());
    }
    return mutfreq::run_command_line(static_cast<int>(argv.size()), argv.data()) == 0;
}

template <typename F> double seconds_of(F work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_page_outputs(benchmark::State &state) {
    char directory_name[] = "/tmp/mutfreq_outputs_XXXXXX";
    if (mkdtemp(directory_name) == nullptr) {
        state.SkipWithError("cannot create a directory");
        return;
    }
    const std::string out = directory_name;
    const std::vector<std::string> report = {"--report", out + "/report.html"};
    const auto with_report = [&](std::vector<std::string> outputs) {
        outputs.insert(outputs.end(), report.begin(), report.end());
        return outputs;
    };
    const std::vector<std::string> json_only = with_report({"--output", "json:" + out + "/r.json"});
    const std::vector<std::string> every =
        with_report({"--output", "json:" + out + "/r.json", "--output", "tsv:" + out + "/r.tsv",
                     "--output", "csv:" + out + "/r.csv"});
    const std::vector<std::vector<std::string>> three_runs = {
        json_only,
        {"--format", "tsv", "-o", out + "/r.tsv"},
        {"--format", "csv", "-o", out + "/r.csv"}};

    std::vector<double> one_seconds;
    std::vector<double> every_seconds;
    std::vector<double> three_seconds;
    bool failed = false;
    for (auto _ : state) {
        one_seconds.push_back(seconds_of([&] { failed |= !run_analyse(json_only); }));
        every_seconds.push_back(seconds_of([&] { failed |= !run_analyse(every); }));
        three_seconds.push_back(seconds_of([&] {
            for (const std::vector<std::string> &run : three_runs) {
                failed |= !run_analyse(run);
            }
        }));
        state.SetIterationTime(every_seconds.back());
    }
    std::system(("rm -rf '" + out + "'").c_str());
    if (failed) {
        state.SkipWithError("an analysis failed");
        return;
    }
    const double one = median_of(one_seconds);
    state.counters["json_report_s"] = one;
    state.counters["every_download_s"] = median_of(every_seconds);
    state.counters["three_runs_s"] = median_of(three_seconds);
    state.counters["every_ratio"] = median_of(every_seconds) / one;
    state.counters["three_ratio"] = median_of(three_seconds) / one;
}
BENCHMARK(BM_page_outputs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

} // namespace

BENCHMARK_MAIN();
