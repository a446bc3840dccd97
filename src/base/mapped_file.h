#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/mapping_guard.h"

namespace orv {

// A read-only view of a whole file, memory-mapped so that a load of hundreds of megabytes never
// copies the file. Another program may shrink or rewrite the file meanwhile: the reader asks
// `changed()` once it has read what it needs, and throws it all away when true.
class MappedFile {
  public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();
    // Nothing when the file cannot be opened or read; `error` then says why.
    bool open(const std::filesystem::path& path, std::string& error);
    std::string_view bytes() const { return {data_, size_}; }
    // The file was cut short, grew or was rewritten in place since it was opened.
    bool changed() const;
    // The whole pages of [begin, end) are dropped from memory: a reader that has passed them
    // needs them no more, and a file of gigabytes would otherwise stay resident to the end. A
    // later read faults them in again from the file.
    void forget(size_t begin, size_t end) const;

  private:
    const char* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
    int fd_ = -1;
    long long mtime_ns_ = 0;
    MappingGuard guard_;
};

} // namespace orv
