#include "io/progress.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

namespace mutfreq {
namespace {

// Characters of the bar between its brackets.
constexpr std::size_t BAR_WIDTH = 30;

} // namespace

progress_bar start_progress(std::size_t total, bool enabled, std::string label, std::string unit) {
    return {enabled && isatty(STDERR_FILENO) == 1,
            total,
            std::chrono::steady_clock::now(),
            false,
            std::move(label),
            std::move(unit)};
}

void show_progress(progress_bar &bar, std::size_t finished) {
    if (!bar.enabled || bar.total == 0) {
        return;
    }
    const auto elapsed = std::chrono::steady_clock::now() - bar.start;
    if (elapsed < std::chrono::milliseconds(PROGRESS_DELAY_MS)) {
        return;
    }
    const std::size_t filled = BAR_WIDTH * finished / bar.total;
    // Back to the start of the line, cleared to its end in case the label became shorter.
    const std::string line = "\r\x1b[K" + bar.label + " [" + std::string(filled, '#') +
                             std::string(BAR_WIDTH - filled, '.') + "] " +
                             std::to_string(finished) + "/" + std::to_string(bar.total) + " " +
                             bar.unit;
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    bar.drawn = true;
}

void end_progress(progress_bar &bar) {
    if (bar.drawn) {
        // Back to the start of the line and clear it to its end.
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        bar.drawn = false;
    }
}

} // namespace mutfreq
