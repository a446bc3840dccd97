#include "base/mapping_guard.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

#ifndef _WIN32
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orv {

namespace {

// A fixed table read by the signal handler: no allocation, no lock, only atomics.
struct Watch {
    std::atomic<bool> taken{false};
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> faulted{false};
};
std::array<Watch, 64> watches;

std::function<void(const std::filesystem::path&)>& test_hook() {
    static std::function<void(const std::filesystem::path&)> hook;
    return hook;
}

#ifndef _WIN32

struct sigaction previous_action;
uintptr_t page_size = 4096;

// Runs on the thread whose read faulted. A fault in a watched mapping gets fresh zero pages from
// the faulting page to the mapping's end (one fault per shrink, not one per page), and the read
// resumes; mmap is a plain system call, safe in a handler.
void on_bus_error(int sig, siginfo_t* info, void* context) {
    const auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Watch& w : watches) {
        const uintptr_t begin = w.begin.load(std::memory_order_acquire);
        const uintptr_t end = w.end.load(std::memory_order_acquire);
        if (begin == 0 || addr < begin || addr >= end) continue;
        const uintptr_t from = addr & ~(page_size - 1);
        // The interrupted code may be about to read errno.
        const int saved_errno = errno;
        void* p = ::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        errno = saved_errno;
        if (p == MAP_FAILED) break;
        w.faulted.store(true, std::memory_order_release);
        return;
    }
    // Not ours: whoever handled bus errors before (a sanitizer, the default end of the program).
    if (previous_action.sa_flags & SA_SIGINFO) {
        previous_action.sa_sigaction(sig, info, context);
        return;
    }
    if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
        previous_action.sa_handler(sig);
        return;
    }
    // The faulting read runs again on return and ends the program as it would have.
    ::signal(SIGBUS, SIG_DFL);
}

void install_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (const long page = ::sysconf(_SC_PAGESIZE); page > 0)
            page_size = static_cast<uintptr_t>(page);
        struct sigaction action {};
        action.sa_sigaction = on_bus_error;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previous_action);
    });
}

#else

void install_handler() {}

#endif

} // namespace

bool MappingGuard::watch(const void* begin, size_t size) {
    release();
    if (size == 0) return true;
    install_handler();
    for (size_t k = 0; k < watches.size(); ++k) {
        bool expected = false;
        if (!watches[k].taken.compare_exchange_strong(expected, true)) continue;
        Watch& w = watches[k];
        w.faulted.store(false);
        w.end.store(reinterpret_cast<uintptr_t>(begin) + size, std::memory_order_release);
        w.begin.store(reinterpret_cast<uintptr_t>(begin), std::memory_order_release);
        slot_ = static_cast<int>(k);
        return true;
    }
    return false;
}

void MappingGuard::release() {
    if (slot_ < 0) return;
    Watch& w = watches[static_cast<size_t>(slot_)];
    w.begin.store(0, std::memory_order_release);
    w.end.store(0, std::memory_order_release);
    w.taken.store(false, std::memory_order_release);
    slot_ = -1;
}

bool MappingGuard::faulted() const {
    return slot_ >= 0 && watches[static_cast<size_t>(slot_)].faulted.load();
}

void set_mapping_test_hook(std::function<void(const std::filesystem::path&)> hook) {
    test_hook() = std::move(hook);
}

void run_mapping_test_hook(const std::filesystem::path& path) {
    if (test_hook()) test_hook()(path);
}

} // namespace orv
