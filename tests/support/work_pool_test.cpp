// The pool: every index once, failures to the caller, the stop, the progress. Threads are ordered
// by condition variables that the tasks and the progress callback signal, never by sleeping.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/work_pool.hpp"

namespace mutfreq {
namespace {

// A flag that tasks and the progress callback wait on and raise.
struct gate {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;

    void add() {
        const std::lock_guard<std::mutex> guard(lock);
        ++count;
        changed.notify_all();
    }
    void wait_for_count(int at_least) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return count >= at_least; });
    }
};

TEST(WorkPool, EveryIndexRunsOnceAndEachWorkerRunsOneTaskAtATime) {
    for (const int threads : {1, 2, 3, 8, 200}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const std::size_t count = 101;
        const std::size_t workers = pool_workers(count, threads);
        EXPECT_EQ(workers, std::min<std::size_t>(threads, count));
        std::vector<std::atomic<int>> runs(count);
        std::vector<std::atomic<bool>> busy(workers);
        std::atomic<bool> overlap{false};
        std::atomic<bool> bad_worker{false};
        std::vector<std::size_t> reports;
        run_indexed(
            count, threads,
            [&](std::size_t i, std::size_t worker) {
                if (worker >= workers) {
                    bad_worker = true;
                    return true;
                }
                overlap = overlap || busy[worker].exchange(true);
                ++runs[i];
                busy[worker] = false;
                return true;
            },
            [&](std::size_t finished) { reports.push_back(finished); });
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(runs[i], 1) << "index " << i;
        }
        EXPECT_FALSE(overlap);
        EXPECT_FALSE(bad_worker);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), count);
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    }
    // Nothing to do: no task, one report of 0, on any number of threads.
    for (const int threads : {1, 4}) {
        std::vector<std::size_t> reports;
        run_indexed(
            0, threads, [](std::size_t, std::size_t) -> bool { throw std::logic_error("ran"); },
            [&](std::size_t finished) { reports.push_back(finished); });
        EXPECT_EQ(reports, std::vector<std::size_t>{0});
    }
    // Out-of-range thread counts are clamped.
    EXPECT_EQ(pool_workers(10, 0), 1u);
    EXPECT_EQ(pool_workers(10, -3), 1u);
    EXPECT_EQ(pool_workers(0, 8), 1u);
}

// The first exception of a task reaches the caller once every thread has ended; the indices handed
// out before it have all run.
TEST(WorkPool, AnExceptionInATaskReachesTheCaller) {
    for (const int threads : {1, 4}) {
        std::vector<std::atomic<int>> runs(100);
        try {
            run_indexed(runs.size(), threads, [&](std::size_t i, std::size_t) {
                ++runs[i];
                if (i == 7) {
                    throw std::runtime_error("task 7");
                }
                return true;
            });
            ADD_FAILURE() << "no exception, " << threads << " threads";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), "task 7");
        }
        for (std::size_t i = 0; i <= 7; ++i) {
            EXPECT_EQ(runs[i], 1) << "index " << i << ", " << threads << " threads";
        }
    }
}

// On one thread a false stops at once: the tasks before it ran, none after, and the reports were
// 0, 1, ... up to the stopping task.
TEST(WorkPool, OnOneThreadAFalseStopsAtOnceAndEveryTaskIsReported) {
    std::vector<int> runs(50, 0);
    std::vector<std::size_t> reports;
    run_indexed(
        runs.size(), 1,
        [&](std::size_t i, std::size_t) {
            ++runs[i];
            return i != 10;
        },
        [&](std::size_t finished) { reports.push_back(finished); });
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i], i <= 10 ? 1 : 0) << i;
    }
    std::vector<std::size_t> expected(12);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        expected[i] = i;
    }
    EXPECT_EQ(reports, expected);
}

// On several threads, once task 10 returns false no index is handed out: the other workers finish
// the task each of them holds and end. Task 10 returns only once every other worker holds a later
// index (and waits in it); those are let go by the progress callback once it has seen task 10
// finished, when the stop has been raised. So exactly one later task per other worker runs.
TEST(WorkPool, OnSeveralThreadsAFalseStopsTheHandingOut) {
    for (const int threads : {2, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<std::atomic<int>> runs(1000);
        gate holding; // later tasks that have started
        gate released;
        run_indexed(
            runs.size(), threads,
            [&](std::size_t i, std::size_t) {
                ++runs[i];
                if (i == 10) {
                    holding.wait_for_count(threads - 1);
                    return false;
                }
                if (i > 10) {
                    holding.add();
                    released.wait_for_count(1);
                }
                return true;
            },
            [&](std::size_t finished) {
                if (finished == 11) {
                    released.add();
                }
            });
        int after = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (i <= 10) {
                EXPECT_EQ(runs[i], 1) << i;
            } else {
                after += runs[i];
            }
        }
        EXPECT_EQ(after, threads - 1);
    }
}

// The calling thread reports while the workers run: the first task ends only after two reports,
// the one at the start and one a tick later.
TEST(WorkPool, ProgressIsReportedWhileTheWorkRuns) {
    gate reported;
    std::vector<std::size_t> reports;
    run_indexed(
        3, 2,
        [&](std::size_t, std::size_t) {
            reported.wait_for_count(2);
            return true;
        },
        [&](std::size_t finished) {
            reports.push_back(finished);
            reported.add();
        });
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), 0u);
    EXPECT_EQ(reports.back(), 3u);
}

// A thread that cannot be started (here: no address space left for its stack) is reported to the
// caller as an exception, and the pool ends without hanging. Run in a child process, whose address
// space is limited.
TEST(WorkPool, AThreadThatCannotStartIsReportedToTheCaller) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            // No room for an 8 MiB thread stack beyond what the process maps now.
            std::FILE *status = std::fopen("/proc/self/statm", "r");
            unsigned long pages = 0;
            if (status == nullptr || std::fscanf(status, "%lu", &pages) != 1) {
                std::_Exit(2);
            }
            std::fclose(status);
            limit.rlim_cur = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + (2 << 20);
            setrlimit(RLIMIT_AS, &limit);
            try {
                run_indexed(8, 4, [](std::size_t, std::size_t) { return true; });
            } catch (const std::runtime_error &error) {
                std::_Exit(
                    std::string(error.what()).starts_with("cannot start thread 1 of 4: ") ? 0 : 3);
            }
            std::_Exit(4);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace mutfreq
