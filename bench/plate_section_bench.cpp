// The cost of the report's wells section against the size of the plate: the plate maps and the
// per-run checks of P plates (P/10 subjects of 10 runs, one 96-well plate per run with positions,
// a blank column on each) and of 10 P plates, timed side by side in every iteration so that the
// drift of a shared machine's speed touches both alike. Timed: the grouping of the wells into
// plates (make_report_wells) and the section's markup (append_well_section); the reading and the
// calling of the peak tables are done once, before the timing. Reported: the median of each and
// their ratio, which is about 10 where the section is linear in wells, plates and runs (100 where
// it is quadratic, as a search of the plates for every well was).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "commands/count_command.hpp"
#include "program_run.hpp"

namespace {

using mutfreq::bench::median_of;

// Plates of the smaller input; the larger has ten times as many.
constexpr int PLATES = 400;
// Runs of each subject (a subject has at most 50).
constexpr int RUNS_PER_SUBJECT = 10;

// Writes the sheet and a plain peak table of `plates` plates into `directory`: in each well the
// two progenitors at 94 and 102 bp, each seen in about half the wells, and a rare mutant at 98.
void write_plates(const std::string &directory, int plates) {
    std::mt19937 random(static_cast<unsigned>(plates));
    std::uniform_real_distribution<double> uniform(0, 1);
    std::ofstream sheet(directory + "/sheet.csv");
    std::ofstream peaks(directory + "/peaks.csv");
    sheet << "sample,subject,run,ge,progenitors,position\n";
    peaks << "sample,size,height\n";
    for (int p = 0; p < plates; ++p) {
        // (Built by appending: GCC 12 warns falsely of an overlap in "S" + std::to_string(...).)
        std::string subject = "S";
        subject += std::to_string(p / RUNS_PER_SUBJECT);
        std::string run = "R";
        run += std::to_string(p);
        for (int row = 0; row < 8; ++row) {
            for (int column = 1; column <= 12; ++column) {
                std::string position(1, static_cast<char>('A' + row));
                position += std::to_string(column);
                const std::string sample = run + "_" + position;
                const bool blank = column == 12;
                sheet << sample << ',' << subject << ',' << run << ',' << (blank ? "0" : "0.75")
                      << ",94/102," << position << '\n';
                if (blank) {
                    continue;
                }
                for (const double size : {94.0, 102.0, 98.0}) {
                    if (uniform(random) < (size == 98.0 ? 0.02 : 0.5)) {
                        peaks << sample << ',' << size + 0.4 * uniform(random) - 0.2 << ','
                              << 1000 + static_cast<int>(800 * uniform(random)) << '\n';
                    }
                }
            }
        }
    }
}

mutfreq::counted_plate counted(const std::string &directory) {
    mutfreq::peak_options options;
    options.sheet = directory + "/sheet.csv";
    options.calling.repeat_unit = 4;
    return mutfreq::count_plate({directory + "/peaks.csv"}, options, 0.95);
}

template <typename F> double seconds_of(F work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_plate_section(benchmark::State &state) {
    char directory_name[] = "/tmp/mutfreq_plates_XXXXXX";
    if (mkdtemp(directory_name) == nullptr) {
        state.SkipWithError("cannot create a directory");
        return;
    }
    const std::string directory = directory_name;
    std::system(("mkdir '" + directory + "/small' '" + directory + "/large'").c_str());
    write_plates(directory + "/small", PLATES);
    write_plates(directory + "/large", 10 * PLATES);
    const mutfreq::counted_plate small = counted(directory + "/small");
    const mutfreq::counted_plate large = counted(directory + "/large");
    std::system(("rm -rf '" + directory + "'").c_str());
    if (!small.problems.empty() || !large.problems.empty()) {
        state.SkipWithError("the plates were refused");
        return;
    }

    std::vector<double> small_seconds;
    std::vector<double> large_seconds;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto &[plate, seconds] :
             {std::pair{&small, &small_seconds}, std::pair{&large, &large_seconds}}) {
            seconds->push_back(seconds_of([&] {
                std::string out;
                mutfreq::append_well_section(out, mutfreq::make_report_wells(*plate));
                benchmark::DoNotOptimize(out.data());
                bytes = out.size();
            }));
        }
        state.SetIterationTime(large_seconds.back());
    }
    const double small_median = median_of(small_seconds);
    const double large_median = median_of(large_seconds);
    state.counters["plates_small"] = PLATES;
    state.counters["small_s"] = small_median;
    state.counters["large_s"] = large_median;
    state.counters["ratio"] = large_median / small_median;
    state.counters["large_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_plate_section)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

} // namespace

BENCHMARK_MAIN();
