// The program's one pool of threads: runs task(0), task(1), ... task(count - 1), independent of
// each other, on a few threads, and reports how many have finished.
//
// Indices are handed out in increasing order, each exactly once, to whichever worker is free. A
// result that must not depend on the number of threads is written by each task to the slot of its
// index, or kept per worker and combined afterwards in a way that does not depend on which worker
// ran which index (sums of counts, values that are sorted afterwards); the pool itself adds nothing
// that depends on the timing.
//
// With one thread (or one task) the tasks run on the calling thread and no thread is started, so a
// build without threads (the WebAssembly page) can use the pool as long as it asks for one.
#pragma once

#include <cstddef>
#include <functional>

namespace mutfreq {

// Milliseconds between two reports of progress: often enough for a bar to look live, rarely enough
// to cost nothing.
inline constexpr int PROGRESS_TICK_MS = 100;

// Called on the calling thread with the number of tasks finished.
using progress_callback = std::function<void(std::size_t finished)>;

// One task: `index` is the task's place in 0 .. count - 1, `worker` the worker running it, in
// 0 .. pool_workers(count, threads) - 1; no two tasks run on the same worker at once, so state kept
// per worker needs no lock. Returns false to stop the pool: no further index is handed out, and
// the tasks already started finish.
using indexed_task = std::function<bool(std::size_t index, std::size_t worker)>;

// The workers run_indexed uses for `count` tasks on `threads` threads: threads clamped to 1 ..
// count (1 when count is 0).
std::size_t pool_workers(std::size_t count, int threads);

// Runs every task, as above, on pool_workers(count, threads) workers: on the calling thread when
// that is 1, else on as many threads started for it while the calling thread waits.
//
// Progress: on_progress (may be empty) is called on the calling thread. On one worker it is called
// before the first task and after each (0, 1, ..., the count finished); on several, about every
// PROGRESS_TICK_MS while they work and once more after all have ended, with the count finished.
//
// Failures: the first exception thrown by a task stops the pool as a false would, and is rethrown
// here once every started thread has ended; a thread that cannot be started does the same with a
// std::runtime_error that says which thread of how many and why. Either way the caller gets the
// exception and no thread is left running.
void run_indexed(std::size_t count, int threads, const indexed_task &task,
                 const progress_callback &on_progress = {});

} // namespace mutfreq
