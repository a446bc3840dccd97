#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/direct_writer.h"

namespace orv {

// Writes to a temporary file beside the target and renames it over the target only on commit,
// so that a failed write never leaves a half file nor spoils an earlier one.
class AtomicFile {
  public:
    explicit AtomicFile(std::filesystem::path target);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile(); // removes the temporary file unless committed
    const std::filesystem::path& temp_path() const { return temp_; }
    const std::filesystem::path& target() const { return target_; }
    // Opens the temporary file for writing; false with `error` set when impossible.
    bool open(std::string& error);
    // For a large file written once: after open and before the first write, its bytes go to
    // the disk past the system's cache (see DirectWriter). Stays an ordinary write when that
    // cannot be set up.
    void write_directly();
    bool write(std::string_view bytes);
    // Flushes and closes the temporary file (for writers that open it themselves, skip open).
    bool close(std::string& error);
    bool commit(std::string& error);

  private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::FILE* out_ = nullptr;
    std::unique_ptr<DirectWriter> direct_;
    bool committed_ = false;
    bool write_failed_ = false;
    int write_errno_ = 0;
    size_t unflushed_ = 0; // bytes written since the disk was last asked to start writing
};

} // namespace orv
