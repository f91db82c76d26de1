// The progress of `analyse` and `plan` in the page: the same interface as the terminal's bar
// (io/progress.hpp), but every state is handed to the module's `onProgress` hook, which the
// page's worker posts to the page. At most one report per PROGRESS_POST_MS, and always the last
// one.
#include <emscripten.h>

#include <chrono>
#include <string>
#include <utility>

#include "io/progress.hpp"

namespace mutfreq {
namespace {

// Often enough for a bar that moves smoothly, rarely enough not to flood the page with messages.
constexpr int PROGRESS_POST_MS = 50;

// clang-format off
EM_JS(void, post_progress, (const char *label, double finished, double total, const char *unit), {
    if (Module["onProgress"]) {
        Module["onProgress"](UTF8ToString(label), finished, total, UTF8ToString(unit));
    }
});
// clang-format on

void post(const progress_bar &bar, std::size_t finished) {
    post_progress(bar.label.c_str(), static_cast<double>(finished), static_cast<double>(bar.total),
                  bar.unit.c_str());
}

} // namespace

progress_bar start_progress(std::size_t total, bool enabled, std::string label, std::string unit) {
    progress_bar bar{enabled,          total,          std::chrono::steady_clock::now(), false,
                     std::move(label), std::move(unit)};
    if (bar.enabled) {
        post(bar, 0);
    }
    return bar;
}

void show_progress(progress_bar &bar, std::size_t finished) {
    if (!bar.enabled) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (finished < bar.total && bar.drawn &&
        now - bar.start < std::chrono::milliseconds(PROGRESS_POST_MS)) {
        return;
    }
    // `start` is the time of the last report here, and `drawn` says one was made.
    bar.start = now;
    bar.drawn = true;
    post(bar, finished);
}

void end_progress(progress_bar &bar) {
    bar.drawn = false;
}

} // namespace mutfreq
