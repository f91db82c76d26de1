// A progress bar on standard error for `mutfreq analyse` and `plan`: drawn only when standard error
// is a terminal, and only once the work has run for PROGRESS_DELAY_MS, so that quick runs and runs
// into a file or a pipe show nothing. It is erased when the work ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace mutfreq {

// About a second: shorter runs finish before a bar would be worth reading.
inline constexpr int PROGRESS_DELAY_MS = 1000;

struct progress_bar {
    bool enabled;
    std::size_t total;
    std::chrono::steady_clock::time_point start;
    bool drawn;
    std::string label; // before the bar: what is being done; the caller may change it
    std::string unit;  // after the counts: what is counted
};

// enabled: the caller wants a bar (not --quiet); it is shown only if standard error is a terminal.
progress_bar start_progress(std::size_t total, bool enabled, std::string label = "analysing",
                            std::string unit = "subjects");

// Redraws the bar ("label [###...] finished/total unit") once the delay has passed.
void show_progress(progress_bar &bar, std::size_t finished);

// Erases the bar if it was drawn.
void end_progress(progress_bar &bar);

} // namespace mutfreq
