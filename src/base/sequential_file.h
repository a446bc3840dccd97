#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// A regular file read from its start in blocks of the caller's, without mapping it: for a reader
// that passes over a file once or twice and must hold no more of it than one block.

namespace orv {

class SequentialFile {
  public:
    SequentialFile() = default;
    SequentialFile(const SequentialFile&) = delete;
    SequentialFile& operator=(const SequentialFile&) = delete;
    ~SequentialFile();
    // False when the file cannot be opened or is no regular file; `error` then says why.
    bool open(const std::filesystem::path& path, std::string& error);
    // The size when it was opened.
    size_t size() const { return size_; }
    // Up to `room` bytes into `buffer`; `got` is 0 at the end of the file.
    bool read(char* buffer, size_t room, size_t& got, std::string& why);
    // Back to the first byte, for a second pass.
    bool rewind(std::string& why);

  private:
    int fd_ = -1;
    size_t size_ = 0;
};

} // namespace orv
