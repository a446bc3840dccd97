/*
 * Once a write fails, later calls never reach the stream again.
 */
#include "app/console.h"

namespace orv {

bool Console::write(std::string_view text) {
    if (error_ != 0) return false;
    error_ = write_console(stream_, text);
    return error_ == 0;
}

} // namespace orv
