#pragma once

#include <string>

// The runner's command line: its options, read with getopt_long, and the --help and --version
// texts.
namespace orv {

// What `orvane --help` prints.
const char* help_text();

// What `orvane --version` prints: the product line, then the licence.
std::string version_text();

// The command line, read the GNU way (glibc's getopt_long): `--eval EXPR` or `--eval=EXPR`,
// `--` ends the options, `--help` and `--version` win wherever they stand.
struct CommandLine {
    enum class Mode { Window, Eval, Run, Batch, Help, Version, UsageError };
    Mode mode = Mode::Window;
    std::string argument;    // the expression or the file name
    std::string usage_error; // one line, ready for standard error
    bool two_decimals = true;
    bool thousands_separator = true;
    bool journal = true;
};

CommandLine parse_command_line(int argc, char** argv);

} // namespace orv
