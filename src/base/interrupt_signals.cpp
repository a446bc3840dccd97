#include "base/interrupt_signals.h"

#include <csignal>

namespace orv {

namespace {

// Set by Ctrl+C; the running request reads it when it next reports its progress.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void on_interrupt(int) { interrupted = 1; }

} // namespace

// The handler gives the signal its default action back, so that a second Ctrl+C ends a
// calculation that never reports its progress.
void catch_next_interrupt() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    // glibc spells the flag as an unsigned constant past INT_MAX; the field is an int.
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool interrupt_requested() { return interrupted != 0; }

} // namespace orv
