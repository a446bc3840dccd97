#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>

// Reading a file through a memory mapping while another program may shrink it (a re-export, a
// sync client). A read past the new end raises a bus error, which would end the program with the
// user's loaded entries. While a mapping is watched, that bus error is caught: the pages past the
// end are replaced by zeros so that the reading thread goes on, and the mapping is marked, so that
// its reader throws away what it read and says the file changed. Any thread may read a watched
// mapping; a bus error anywhere else is left to the handler that was there before.

namespace orv {

class MappingGuard {
  public:
    MappingGuard() = default;
    MappingGuard(const MappingGuard&) = delete;
    MappingGuard& operator=(const MappingGuard&) = delete;
    ~MappingGuard() { release(); }

    // From now on, a bus error inside [begin, begin + size) is caught. False when every watch
    // slot is taken: the mapping is then read unguarded, as before.
    bool watch(const void* begin, size_t size);
    // Before the mapping is unmapped.
    void release();
    // True once a read of the mapping went past the end of its file.
    bool faulted() const;

  private:
    int slot_ = -1;
};

// The reader's words, named with the file in the messages that quote it.
inline constexpr const char* file_changed_while_reading = "le fichier a changé pendant la lecture";

// Tests only: called with the path just after a file is mapped for reading, so that a test can
// shrink it at that moment.
void set_mapping_test_hook(std::function<void(const std::filesystem::path&)> hook);
void run_mapping_test_hook(const std::filesystem::path& path);

} // namespace orv
