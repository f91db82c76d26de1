#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "analysis/analyse_subjects.hpp"

namespace mutfreq::test {
namespace {

TEST(Pool, EveryIndexRunsOnceOnAnyNumberOfThreads) {
    for (const int threads : {1, 2, 3, 8, 200}) {
        std::vector<std::atomic<int>> runs(101);
        std::size_t last_progress = 0;
        run_in_parallel(
            runs.size(), threads,
            [&](std::size_t i) {
                ++runs[i];
                return true;
            },
            [&](std::size_t finished) { last_progress = finished; });
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i], 1) << "index " << i << ", " << threads << " threads";
        }
        EXPECT_EQ(last_progress, runs.size()) << threads << " threads";
    }
    run_in_parallel(0, 4, [](std::size_t) { return true; }, {});
}

// An exception in a task reaches the caller, after every started thread has ended, instead of
// ending the process.
TEST(Pool, AnExceptionInATaskReachesTheCaller) {
    for (const int threads : {1, 4}) {
        std::atomic<int> ran{0};
        EXPECT_THROW(run_in_parallel(100, threads,
                                     [&](std::size_t i) {
                                         ++ran;
                                         if (i == 7) {
                                             throw std::runtime_error("task 7");
                                         }
                                         return true;
                                     },
                                     {}),
                     std::runtime_error)
            << threads << " threads";
        EXPECT_GE(ran.load(), 8);
    }
}

// After a task fails no new index is handed out, but every index before it has run.
TEST(Pool, StopsHandingOutAfterAFailure) {
    for (const int threads : {1, 2, 4}) {
        std::vector<std::atomic<int>> runs(1000);
        run_in_parallel(runs.size(), threads,
                        [&](std::size_t i) {
                            ++runs[i];
                            std::this_thread::sleep_for(std::chrono::microseconds(200));
                            return i != 10;
                        },
                        {});
        int after = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (i <= 10) {
                EXPECT_EQ(runs[i], 1) << i;
            } else {
                after += runs[i];
            }
        }
        // Each other thread finishes the task it holds and may take one more before it sees the
        // stop.
        EXPECT_LE(after, 2 * (threads - 1)) << threads << " threads";
    }
}

TEST(Pool, ProgressIsReportedWhileTheWorkRuns) {
    std::vector<std::size_t> seen;
    run_in_parallel(
        3, 1,
        [](std::size_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * PROGRESS_TICK_MS / 2));
            return true;
        },
        [&](std::size_t finished) { seen.push_back(finished); });
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0u);
    EXPECT_EQ(seen.back(), 3u);
}

} // namespace
} // namespace mutfreq::test
