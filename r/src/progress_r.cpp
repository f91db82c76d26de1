// The progress of a long command in R: R draws nothing from compiled code, so the "bar" is where
// a call checks whether the user has interrupted it (Ctrl-C, the console's stop button).
//
// Every command reports its progress through io/progress.hpp from the thread that called it, and
// the program's pool (support/work_pool.hpp) calls its progress callback on that thread about
// every PROGRESS_TICK_MS while its workers run. Here show_progress asks R whether an interrupt is
// pending; if one is, it throws Rcpp's interrupt exception, which stops the pool as any failure of
// the callback does (no further task is handed out, the started ones finish, every thread is
// joined), unwinds the command, and is turned back into R's interrupt by the exported function's
// wrapper. R's interrupt check may only run on R's own thread, so a call from any other thread is
// ignored.
#include <Rcpp.h>

#include <thread>
#include <utility>

#include "io/progress.hpp"
#include "r_thread.h"

namespace mutfreq {

progress_bar start_progress(std::size_t total, bool enabled, std::string label, std::string unit) {
    check_r_interrupt();
    return progress_bar{enabled,          total,          std::chrono::steady_clock::now(), false,
                        std::move(label), std::move(unit)};
}

void show_progress(progress_bar &, std::size_t) {
    check_r_interrupt();
}

void end_progress(progress_bar &) {}

} // namespace mutfreq
