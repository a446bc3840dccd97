#include "base/stack_room.h"

#ifndef _WIN32
#include <pthread.h>
#else
#include <windows.h>
#endif

namespace orv {

namespace {

// The lowest address of the calling thread's stack. Asked of the system once per thread: on the
// main thread glibc answers by reading /proc/self/maps, dozens of system calls that a batch of
// short requests would otherwise pay for every request.
const char* thread_stack_lowest() {
    thread_local const char* lowest = nullptr;
    thread_local bool known = false;
    if (known) return lowest;
    known = true;
#ifndef _WIN32
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return lowest;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &address, &size) == 0) lowest = static_cast<char*>(address);
    pthread_attr_destroy(&attr);
#else
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    lowest = reinterpret_cast<const char*>(low);
#endif
    return lowest;
}

} // namespace

const char* stack_floor_below_here(unsigned long reserve) {
    const char* lowest = thread_stack_lowest();
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (!lowest || here <= lowest) return nullptr;
    // Already within the reserve: nothing deeper than here.
    if (static_cast<unsigned long>(here - lowest) <= reserve) return here;
    return lowest + reserve;
}

} // namespace orv
