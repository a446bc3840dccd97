#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "fec/export/shared_writing.h"

namespace orv {
namespace {

// Shares numbered 0..count-1, each formatted as its number; `out` receives them as written.
struct Numbered {
    std::string texts[2];
    std::string out;
    SharedWriting::Format format() {
        return [this](int worker, size_t share) {
            texts[worker] = std::to_string(share) + ",";
            return std::string_view(texts[worker]);
        };
    }
    SharedWriting::Emit emit() {
        return [this](std::string_view bytes) {
            out += bytes;
            return true;
        };
    }
};

std::string numbers_to(size_t count) {
    std::string s;
    for (size_t k = 0; k < count; ++k) s += std::to_string(k) + ",";
    return s;
}

const SharedWriting::ShouldStop never = [](size_t) { return false; };

TEST(SharedWritingTest, SharesFormattedByBothThreadsGoOutInOrder) {
    SharedWriting shares;
    Numbered n;
    std::atomic<int> by_helper{0};
    const SharedWriting::Format slow_first = [&](int worker, size_t share) {
        // The writing thread's first share waits for the helper's first, so that both take part
        // and the helper's share is ready before its turn.
        if (worker == 0 && share == 0)
            for (int i = 0; i < 10000 && by_helper == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (worker == 1) ++by_helper;
        return n.format()(worker, share);
    };
    std::thread helper([&] { shares.help(); });
    EXPECT_EQ(shares.run(200, slow_first, n.emit(), never), SharedWriting::End::Written);
    helper.join();
    EXPECT_EQ(n.out, numbers_to(200));
    EXPECT_GT(by_helper, 0);
}

TEST(SharedWritingTest, AFailedWriteOrAStopEndsTheWritingThere) {
    for (bool stop : {false, true}) {
        SharedWriting shares;
        Numbered n;
        size_t emitted = 0;
        const SharedWriting::Emit failing = [&](std::string_view bytes) {
            if (!stop && emitted == 50) return false;
            ++emitted;
            n.out += bytes;
            return true;
        };
        const SharedWriting::ShouldStop at_50 = [&](size_t share) { return stop && share >= 50; };
        std::thread helper([&] { shares.help(); });
        EXPECT_EQ(shares.run(200, n.format(), failing, at_50),
                  stop ? SharedWriting::End::Stopped : SharedWriting::End::EmitFailed);
        helper.join();
        // Never out of order. A failed write is the last; around a stop, the helper may have
        // written shares past it, and shares taken before it may be dropped.
        EXPECT_EQ(n.out, numbers_to(emitted)) << (stop ? "arrêt" : "écriture");
        if (!stop) {
            EXPECT_EQ(emitted, 50u);
        }
    }
}

TEST(SharedWritingTest, AHelperTooLateOrNeverOfferedReturns) {
    SharedWriting done;
    Numbered n;
    EXPECT_EQ(done.run(3, n.format(), n.emit(), never), SharedWriting::End::Written);
    done.help();
    EXPECT_EQ(n.out, numbers_to(3));
    SharedWriting closed;
    std::thread helper([&] { closed.help(); });
    closed.close();
    helper.join();
}

TEST(SharedWritingTest, AFailureWhileFormattingReachesTheWritingThread) {
    {
        SharedWriting shares;
        Numbered n;
        const SharedWriting::Format helper_fails = [&](int worker, size_t share) {
            if (worker == 1) throw std::bad_alloc();
            // Slow enough that the helper takes a share.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return n.format()(worker, share);
        };
        std::thread helper([&] { shares.help(); });
        const SharedWriting::End end = shares.run(200, helper_fails, n.emit(), never);
        helper.join();
        // A helper that came too late finds nothing to take, and everything was written.
        if (end == SharedWriting::End::Written) {
            EXPECT_EQ(n.out, numbers_to(200));
        } else {
            EXPECT_EQ(end, SharedWriting::End::HelperFailed);
        }
    }
    SharedWriting shares;
    Numbered n;
    std::atomic<bool> failed{false};
    const SharedWriting::Format fails_on_writer = [&](int worker, size_t share) {
        if (worker == 0) {
            failed = true;
            throw std::runtime_error("plein");
        }
        // The helper holds its first share until the writing thread has failed: left to run, it
        // could take every share while the writing thread waits to be scheduled.
        while (!failed) std::this_thread::yield();
        return n.format()(worker, share);
    };
    std::thread helper([&] { shares.help(); });
    EXPECT_THROW(shares.run(200, fails_on_writer, n.emit(), never), std::runtime_error);
    helper.join();
}

} // namespace
} // namespace orv
