/*
 * Raises a real SIGINT in the test process: the first sets a flag, and a second would end it.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "base/interrupt_signals.h"

using namespace orv;

TEST(InterruptSignals, OneCtrlCIsCaughtThenItsDefaultActionIsBack) {
    catch_next_interrupt();
    EXPECT_FALSE(interrupt_requested());
    std::raise(SIGINT);
    EXPECT_TRUE(interrupt_requested());
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}
