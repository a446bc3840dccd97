#pragma once

// Starting the window.
namespace orv {

// True when a window can be shown: an X11 or Wayland display, or a Qt platform chosen explicitly.
bool display_available();

// Starts the window and runs it until it is closed; the program's exit status.
int run_window(int argc, char** argv);

} // namespace orv
