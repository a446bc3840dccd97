#include "app/console.h"

#include <unistd.h>

#include <cerrno>

namespace orv {

bool Console::write(std::string_view text) {
    if (error_ != 0) return false;
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace orv
