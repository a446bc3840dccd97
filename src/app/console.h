#pragma once

#include <string_view>

#include "base/console.h"

// Where the runner writes without a window, each write checked.
namespace orv {

// Standard output or standard error of the runner. Every write is checked and the first failure
// kept with its reason, so that a script never loses its output in silence (a full disk, a closed
// terminal): the runner reports it and ends with status 1.
class Console {
  public:
    explicit Console(ConsoleStream stream) : stream_(stream) {}
    // Writes the whole text unbuffered; false once any write of this stream has failed.
    bool write(std::string_view text);
    bool ok() const { return error_ == 0; }
    int error() const { return error_; }

  private:
    ConsoleStream stream_;
    int error_ = 0;
};

} // namespace orv
