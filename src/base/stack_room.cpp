#include "base/stack_room.h"

#ifndef _WIN32
#include <pthread.h>
#else
#include <windows.h>
#endif

namespace orv {

const char* stack_floor_below_here(unsigned long reserve) {
    const char* lowest = nullptr;
#ifndef _WIN32
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return nullptr;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &address, &size) == 0) lowest = static_cast<char*>(address);
    pthread_attr_destroy(&attr);
#else
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    lowest = reinterpret_cast<const char*>(low);
#endif
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (!lowest || here <= lowest) return nullptr;
    // Already within the reserve: nothing deeper than here.
    if (static_cast<unsigned long>(here - lowest) <= reserve) return here;
    return lowest + reserve;
}

} // namespace orv
