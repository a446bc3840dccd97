/*
 * Writes straight to the process's descriptors and returns the error as a value, so that no caller
 * depends on errno.
 */
#include "base/console.h"

#include <unistd.h>

#include <cerrno>

namespace orv {

namespace {

int descriptor(ConsoleStream stream) {
    return stream == ConsoleStream::output ? STDOUT_FILENO : STDERR_FILENO;
}

} // namespace

int write_console(ConsoleStream stream, std::string_view text) {
    const int fd = descriptor(stream);
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno; EIO stands for it and ends the loop.
        if (n <= 0) return n < 0 ? errno : EIO;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

bool is_terminal(ConsoleStream stream) { return ::isatty(descriptor(stream)) == 1; }

} // namespace orv
