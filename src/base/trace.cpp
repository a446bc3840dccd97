/*
 * Writes diagnostic lines to the standard streams, with one switch for the trace.
 */
#include "base/trace.h"

#include <cstdio>
#include <cstdlib>

namespace orv {

bool trace_enabled() {
    // Read once, at the first call: changing the variable later has no effect.
    static const bool enabled = std::getenv("ORVANE_TRACE") != nullptr;
    return enabled;
}

void trace(std::string_view line) {
    if (!trace_enabled()) return;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

void diagnostic_line(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Flushed at once, so the line is not held back when the output is a pipe or a file.
    std::fflush(stdout);
    trace(line);
}

} // namespace orv
