#pragma once

#include <string_view>

// The standard output and error streams of the program run without a window.
namespace orv {

enum class ConsoleStream { output, error };

// Writes the whole text unbuffered, resuming after a signal; 0 once it is all written, else the
// system's error number of the write that failed.
int write_console(ConsoleStream stream, std::string_view text);

// Whether a person watches the stream on a terminal, rather than a file or a pipe reading it.
bool is_terminal(ConsoleStream stream);

} // namespace orv
