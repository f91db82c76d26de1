// Reading a plate from the instrument's trace files against reading the same peaks from the sizing
// software's export, side by side. The plate is 96 synthetic .fsa files of 9000 scans in five
// channels (the test writer's: GS500 LIZ in the fifth, a subject's alleles with their stutter in
// the first), about what a 3730xl writes. Each iteration times, in turn, in processor time of the
// calling thread:
//   traces  every file's bytes read, its size standard found and fitted and its 6-FAM peaks called
//           and sized (traces::analyse_trace_bytes), one file after another;
//   export  the export that `mutfreq peaks` wrote of the same files, read with the sample sheet
//           (read_peak_texts), which is what `count` starts from with a peak table.
// Reported: the median of each, their ratio, the traces' time per file and that time for a
// 384-well plate (the goal: under a second).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.hpp"
#include "tables/peak_input.hpp"
#include "traces/trace_analysis.hpp"
#include "traces/trace_fixtures.hpp"

namespace {

using mutfreq::bench::median_of;

constexpr int ROWS = 8;
constexpr int COLUMNS = 12;

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct plate_files {
    std::filesystem::path dir;
    std::vector<std::string> names; // "R1_A01.fsa"
    std::vector<std::string> bytes;
    std::string sheet;
    std::string exported; // empty where `mutfreq peaks` failed
};

// One subject of progenitors 104 and 112 bp (a tetranucleotide), a mutant at 100 or 116 in every
// seventh well, each allele with its stutter one repeat below at a tenth of its height; every
// twelfth well blank.
const plate_files &plate() {
    static const plate_files files = [] {
        plate_files p;
        char pattern[] = "/tmp/mutfreq-trace-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        p.dir = pattern;
        p.sheet = "sample,subject,run,ge,position\n";
        for (int r = 0; r < ROWS; ++r) {
            for (int c = 0; c < COLUMNS; ++c) {
                const int i = r * COLUMNS + c;
                char well[8];
                std::snprintf(well, sizeof well, "%c%02d", 'A' + r, c + 1);
                trace_test::synthetic_trace synthetic;
                synthetic.sample_name = std::string("R1_") + well;
                synthetic.well = well;
                const bool blank = c == COLUMNS - 1;
                if (!blank) {
                    std::vector<double> alleles;
                    if (i % 3 != 1) {
                        alleles.push_back(104);
                    }
                    if (i % 3 != 2) {
                        alleles.push_back(112);
                    }
                    if (i % 7 == 3) {
                        alleles.push_back(i % 2 == 0 ? 100 : 116);
                    }
                    for (const double size : alleles) {
                        const double height = 2000 + 150 * (i % 29);
                        synthetic.alleles.push_back({size + 0.02 * (i % 5), height});
                        synthetic.alleles.push_back({size - 4 + 0.02 * (i % 5), height / 10});
                    }
                }
                p.names.push_back(synthetic.sample_name + ".fsa");
                p.bytes.push_back(trace_test::trace_bytes(synthetic));
                std::ofstream(p.dir / p.names.back(), std::ios::binary) << p.bytes.back();
                p.sheet +=
                    synthetic.sample_name + ",S1,R1," + (blank ? "0" : "1") + "," + well + "\n";
            }
        }
        std::vector<std::string> arguments = {"peaks", "-q", "-o", (p.dir / "export.txt").string()};
        for (const std::string &name : p.names) {
            arguments.push_back((p.dir / name).string());
        }
        if (mutfreq::bench::run_mutfreq(arguments, nullptr)) {
            std::ifstream in(p.dir / "export.txt", std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            p.exported = text.str();
        }
        return p;
    }();
    return files;
}

void BM_trace_plate_against_export(benchmark::State &state) {
    const plate_files &p = plate();
    const mutfreq::traces::trace_options options;
    std::vector<double> traces;
    std::vector<double> exports;
    std::size_t peaks = 0;
    std::size_t exported_peaks = 0;
    for (auto _ : state) {
        const double t0 = thread_seconds();
        for (std::size_t i = 0; i < p.bytes.size(); ++i) {
            const mutfreq::traces::trace_result result =
                *mutfreq::traces::analyse_trace_bytes(p.bytes[i], p.names[i], options);
            peaks += result.peaks.size();
            benchmark::DoNotOptimize(result.peaks.data());
        }
        const double t1 = thread_seconds();
        traces.push_back(t1 - t0);
        if (p.exported.empty()) {
            continue;
        }
        const mutfreq::peak_input input =
            mutfreq::read_peak_texts({"sheet.csv", p.sheet}, {{"export.txt", p.exported}}, {});
        benchmark::DoNotOptimize(input.peaks.data());
        exports.push_back(thread_seconds() - t1);
        exported_peaks += input.peaks.size();
        if (!input.problems.empty()) {
            state.SkipWithError(("the export is refused: " + input.problems[0].message).c_str());
            return;
        }
    }
    const double trace_s = median_of(traces);
    state.counters["traces_ms"] = 1e3 * trace_s;
    if (exports.empty()) {
        state.SetLabel("no export: `mutfreq peaks` failed on the plate");
    } else {
        const double export_s = median_of(exports);
        state.counters["export_ms"] = 1e3 * export_s;
        state.counters["ratio"] = trace_s / export_s;
        // The same peaks both ways (the export's sized peaks of the marker's dye).
        state.counters["export_peaks_per_plate"] =
            static_cast<double>(exported_peaks) / static_cast<double>(exports.size());
    }
    state.counters["ms_per_file"] = 1e3 * trace_s / static_cast<double>(p.bytes.size());
    state.counters["plate384_ms"] = 1e3 * trace_s * 384 / static_cast<double>(p.bytes.size());
    state.counters["peaks_per_plate"] =
        static_cast<double>(peaks) / static_cast<double>(traces.size());
}
BENCHMARK(BM_trace_plate_against_export)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(plate().dir);
    return 0;
}
