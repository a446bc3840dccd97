#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace orv {

// Writes a new file's bytes to the disk past the system's file cache, from a thread of its own.
// For a large file written once and not read back at once (the processed FEC file): copying each
// byte into the cache was a tenth of the whole load's processor time, spent on the threads that
// format the lines, while the disk itself waits. The bytes are gathered into aligned buffers
// handed to the thread in turn; the last, partial one goes through the cache. Where the file
// system refuses direct writes, the thread writes through the cache instead.
class DirectWriter {
  public:
    // `fd` is open for writing and nothing is written yet; it stays the caller's to close, after
    // finish() or the destructor.
    explicit DirectWriter(int fd); // throws std::system_error when no thread can be started
    DirectWriter(const DirectWriter&) = delete;
    DirectWriter& operator=(const DirectWriter&) = delete;
    ~DirectWriter(); // waits for the thread; what was not finished is left as it is

    // False once a write has failed; error() then says why.
    bool write(std::string_view bytes);
    // Writes what is left and waits for the thread: 0, or the first failure's errno.
    int finish();
    int error() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace orv
