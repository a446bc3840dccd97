#pragma once

#include <iosfwd>
#include <optional>

namespace orv {

// What `orvane --help` prints, and what a usage error prints after its reason.
const char* help_text();

// Answers `--help` (or `-h`) and `--version` given alone, on `out`, and returns the exit status;
// nothing for any other command line. Needs no window, no session and no file.
std::optional<int> answer_information_option(int argc, char** argv, std::ostream& out);

} // namespace orv
