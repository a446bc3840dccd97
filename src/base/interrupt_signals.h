#pragma once

// Ctrl+C in the program run without a window: a request to stop the calculation.
namespace orv {

// The next Ctrl+C sets the flag instead of ending the program; the one after ends it as usual, so
// that a calculation that never looks at the flag can still be stopped.
void catch_next_interrupt();

// Whether Ctrl+C was pressed since catch_next_interrupt().
bool interrupt_requested();

} // namespace orv
