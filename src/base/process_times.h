#pragma once

// How long the program has been running, for the developers' measures of its start.
namespace orv {

// Seconds since the process started, as the system counts them (from its start, before any
// library is loaded); -1 where the system does not say.
double seconds_since_process_start();

} // namespace orv
