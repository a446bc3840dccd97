#include "base/process_times.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#ifdef __linux__
#include <unistd.h>
#endif

namespace orv {

// Clock ticks since boot in /proc/self/stat, field 22, counted from the exec.
double seconds_since_process_start() {
#ifndef __linux__
    return -1;
#else
    std::ifstream stat_file("/proc/self/stat");
    std::string stat;
    std::getline(stat_file, stat);
    const size_t after_name = stat.rfind(')');
    if (after_name == std::string::npos) return -1;
    unsigned long long started = 0;
    // Fields 3 to 21 come before the start time.
    if (std::sscanf(stat.c_str() + after_name + 2,
                    "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d "
                    "%llu",
                    &started) != 1)
        return -1;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 -
           static_cast<double>(started) / static_cast<double>(sysconf(_SC_CLK_TCK));
#endif
}

} // namespace orv
