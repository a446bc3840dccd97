#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/frontend.h"

// Starting another program without a shell and waiting for it to end.
namespace orv {

// The program that `name` starts: itself when it names a folder, else the first executable file
// of that name in PATH. Nothing when there is none.
std::optional<std::string> find_program(const std::string& name);

// Starts a program from an argument vector (argv[0] searched in PATH when it holds no folder)
// and waits for it. A program ended by a signal reports 128 plus the signal's number, as shells do.
EditorRun run_and_wait(const std::vector<std::string>& argv);

} // namespace orv
