/*
 * Runs numbered tasks on the calling thread when one worker is enough, and otherwise on threads
 * that share one state object on the caller's stack. Workers draw indices from an atomic counter
 * until it passes the count or the stop flag is set. The caller meanwhile waits on a condition
 * variable, reporting progress if asked, then joins the threads and rethrows the first failure.
 * The joins must come before that state goes out of scope.
 */
#include "support/work_pool.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace mutfreq {
namespace {

// What the workers share. `lock` guards finished, running and failure; `changed` is signalled when
// a worker ends.
struct pool_state {
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable changed;
    std::size_t finished = 0;
    std::size_t running = 0;
    std::exception_ptr failure;

    // Keeps the first failure and stops the handing out.
    void fail(std::exception_ptr error) {
        // Set before the lock is taken, so that workers see the stop without waiting for it.
        stop.store(true);
        const std::lock_guard<std::mutex> guard(lock);
        if (!failure) {
            failure = std::move(error);
        }
    }
};

void work(pool_state &state, const indexed_task &task, std::size_t worker) {
    try {
        while (!state.stop.load()) {
            // The counter runs past count, since each worker may draw one index too many before it
            // ends.
            const std::size_t index = state.next.fetch_add(1);
            if (index >= state.count) {
                break;
            }
            const bool go_on = task(index, worker);
            if (!go_on) {
                state.stop.store(true);
            }
            // Taken only after the task returns, so tasks run unlocked. A task that throws skips
            // this and is not counted; one that returns false is.
            const std::lock_guard<std::mutex> guard(state.lock);
            ++state.finished;
        }
    } catch (...) {
        state.fail(std::current_exception());
    }
    // Reached on every way out of the loop, failure included, because the caller waits for running
    // to fall to 0.
    const std::lock_guard<std::mutex> guard(state.lock);
    --state.running;
    state.changed.notify_all();
}

// The tasks in order on the calling thread, with a report before the first and after each.
void run_here(std::size_t count, const indexed_task &task, const progress_callback &on_progress) {
    if (on_progress) {
        on_progress(0);
    }
    for (std::size_t index = 0; index < count; ++index) {
        const bool go_on = task(index, 0);
        if (on_progress) {
            on_progress(index + 1);
        }
        // Tested after the report, so the task that asked to stop is still counted.
        if (!go_on) {
            break;
        }
    }
}

} // namespace

std::size_t pool_workers(std::size_t count, int threads) {
    // The inner max comes before the cast, as a negative int would turn into a huge size_t. For
    // example, 8 threads for 3 tasks give 3, -2 threads give 1, and 0 tasks give 1.
    return std::clamp(static_cast<std::size_t>(std::max(threads, 1)), std::size_t{1},
                      std::max(count, std::size_t{1}));
}

void run_indexed(std::size_t count, int threads, const indexed_task &task,
                 const progress_callback &on_progress) {
    const std::size_t workers = pool_workers(count, threads);
    if (workers == 1) {
        run_here(count, task, on_progress);
        return;
    }
    pool_state state;
    state.count = count;
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        {
            const std::lock_guard<std::mutex> guard(state.lock);
            // Counted before the thread starts: a worker that ended at once would otherwise take
            // running below 0, and the wait could end too early.
            ++state.running;
        }
        try {
            pool.emplace_back(work, std::ref(state), std::cref(task), w);
        } catch (const std::system_error &error) {
            {
                const std::lock_guard<std::mutex> guard(state.lock);
                // Takes back the count of a thread that never started, or the wait below would not
                // end. The block closes before fail, which takes the same non-recursive lock.
                --state.running;
            }
            state.fail(std::make_exception_ptr(
                std::runtime_error("cannot start thread " + std::to_string(w + 1) + " of " +
                                   std::to_string(workers) + ": " + error.code().message())));
            break;
        }
    }
    {
        // Without a report the calling thread sleeps until every worker has ended. With one, it
        // reports now and after each tick, and once more when every worker has ended, with the
        // final count.
        std::unique_lock<std::mutex> guard(state.lock);
        const auto all_ended = [&] { return state.running == 0; };
        if (!on_progress) {
            state.changed.wait(guard, all_ended);
        } else {
            for (;;) {
                // Read under the same lock as finished, so when ended is true the count reported
                // is the final one.
                const bool ended = all_ended();
                const std::size_t finished = state.finished;
                // Released during the callback, so that a slow report does not hold up workers
                // counting their tasks.
                guard.unlock();
                on_progress(finished);
                guard.lock();
                if (ended) {
                    break;
                }
                state.changed.wait_for(guard, std::chrono::milliseconds(PROGRESS_TICK_MS),
                                       all_ended);
            }
        }
    }
    // A worker may still be releasing the lock when running reaches 0, so only the join makes it
    // certain that nothing uses state.
    for (std::thread &thread : pool) {
        thread.join();
    }
    if (state.failure) {
        std::rethrow_exception(state.failure);
    }
}

} // namespace mutfreq
