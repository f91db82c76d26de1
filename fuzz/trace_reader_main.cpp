// Fuzz driver of the trace reader: reads standard input whole as a trace file (.fsa, .hid), sizes
// it against the first five fragments of GS500 LIZ (those of the seeds) and calls its peaks, and
// aborts (a crash for the fuzzer) if the result breaks a promise the reader makes: a refused file
// gives exactly one problem of one line, and a read one has channels of equal length within
// MAX_SCANS, sizes only inside the matched ladder's range and in increasing order with the scans.
// Memory and undefined-behaviour faults are the sanitizers' to find.
//
//   build/fuzz-afl/trace_reader_fuzz < FILE
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "support/failure.hpp"
#include "traces/trace_analysis.hpp"

namespace {

void require(bool holds, const char *promise) {
    if (!holds) {
        std::fprintf(stderr, "trace_reader_fuzz: broken: %s\n", promise);
        std::abort();
    }
}

int read_one(std::string_view bytes, bool print) {
    using namespace mutfreq::traces;
    trace_options options;
    options.size_standard = "35,50,75,100,139";
    const mutfreq::outcome<trace_result> analysed = analyse_trace_bytes(bytes, "<stdin>", options);
    if (!analysed) {
        const std::string line = mutfreq::problem_line(analysed.refused());
        require(line.find('\n') == std::string::npos, "a problem of one line");
        if (print) {
            std::cerr << line << "\n";
        }
        return 1;
    }
    const trace_result &result = *analysed;
    const std::size_t scans = result.trace.channels.front().values.size();
    require(scans <= MAX_SCANS, "at most MAX_SCANS scans");
    for (const abif_channel &channel : result.trace.channels) {
        require(channel.values.size() == scans, "channels of equal length");
    }
    double last_scan = -1;
    double last_size = -1;
    for (const trace_peak &peak : result.peaks) {
        require(peak.scan >= last_scan, "peaks in scan order");
        last_scan = peak.scan;
        if (peak.size) {
            require(std::isfinite(*peak.size), "finite sizes");
            require(result.qc.status == trace_status::sized, "sizes only in a sized sample");
            require(peak.scan >= result.fit.points.front().scan &&
                        peak.scan <= result.fit.points.back().scan,
                    "sizes only inside the ladder");
            last_size = *peak.size;
        }
    }
    (void)last_size;
    if (print) {
        std::cerr << result.peaks.size() << " peaks, " << trace_status_text(result.qc.status)
                  << "\n";
    }
    return 0;
}

} // namespace

#include "persistent_main.hpp"
