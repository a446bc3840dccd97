#pragma once

#include <string_view>

namespace orv {

// Diagnostic lines for developers: standard error, and only when ORVANE_TRACE is set.
bool trace_enabled();
void trace(std::string_view line);

} // namespace orv
