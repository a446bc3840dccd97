#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "fec/load/loader_internals.h"

namespace orv {
namespace {

// Tasks of uneven lengths, some waiting for others: each runs once, and never before the tasks it
// waits for have ended, whichever thread takes what.
TEST(TwoThreadsTest, ATaskStartsOnlyOnceThoseItWaitsForHaveEnded) {
    const std::vector<std::vector<size_t>> after = {{}, {}, {0}, {}, {1, 2}, {}, {4}, {0, 3, 5}};
    for (size_t round = 0; round < 50; ++round) {
        std::atomic<int> clock{0};
        std::vector<int> started(after.size(), -1), ended(after.size(), -1);
        std::vector<std::function<void()>> tasks;
        for (size_t k = 0; k < after.size(); ++k)
            tasks.push_back([&, k] {
                started[k] = clock++;
                std::this_thread::sleep_for(
                    std::chrono::microseconds(static_cast<long>((k * 37 + round) % 200)));
                ended[k] = clock++;
            });
        on_two_threads(tasks, after);
        for (size_t k = 0; k < after.size(); ++k) {
            ASSERT_GE(started[k], 0) << k;
            for (size_t a : after[k]) EXPECT_LT(ended[a], started[k]) << k << " after " << a;
        }
    }
}

// A failure reaches the caller once both threads are done, and no task starts after it: those
// waiting for the failed one never run.
TEST(TwoThreadsTest, AFailureStopsTheTasksNotStartedYet) {
    std::atomic<bool> ran_after{false};
    std::vector<std::function<void()>> tasks = {
        [] { throw std::runtime_error("échec"); },
        [&] { ran_after = true; },
        [&] { ran_after = true; },
    };
    EXPECT_THROW(on_two_threads(tasks, {{}, {0}, {1}}), std::runtime_error);
    EXPECT_FALSE(ran_after);
}

} // namespace
} // namespace orv
