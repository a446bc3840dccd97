#include "base/trace.h"

#include <cstdio>
#include <cstdlib>

namespace orv {

bool trace_enabled() {
    static const bool enabled = std::getenv("ORVANE_TRACE") != nullptr;
    return enabled;
}

void trace(std::string_view line) {
    if (!trace_enabled()) return;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

} // namespace orv
