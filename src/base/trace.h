#pragma once

#include <string_view>

// The developers' diagnostic lines, off unless asked for.
namespace orv {

// Diagnostic lines for developers: standard error, and only when ORVANE_TRACE is set.
bool trace_enabled();
void trace(std::string_view line);

// The few diagnostic lines the product documents as written to the standard output (what an
// export found or could not open): written there always, in the window as without it, and to
// the trace as well.
void diagnostic_line(std::string_view line);

} // namespace orv
