#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"

namespace orv {

// The temporary file that stands beside `target` while it is being replaced. It lives in the same
// folder so that the final rename never crosses file systems.
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

// For the files that hold the user's work: the content goes to a temporary file beside the
// target, is flushed to disk, and only then renamed over the target. A failure at any step leaves
// the target as it was; the French description of the failure is returned.
std::optional<Text> write_file_atomically(const std::filesystem::path& target,
                                          std::string_view content);

// Appends to a log-like file, creating it (not its folder) when missing.
std::optional<Text> append_to_file(const std::filesystem::path& path, std::string_view content);

struct FileContent {
    bool ok = false;
    std::string bytes;
    Text error; // when not ok
};
// Files read whole stop at this size: a device or a runaway file (/dev/zero) ends with a message
// instead of filling the memory.
inline constexpr size_t max_whole_file_bytes = size_t{64} << 20;
// Reads in bounded chunks, so that the cap holds for files whose size is unknown beforehand.
FileContent read_whole_file(const std::filesystem::path& path,
                            size_t max_bytes = max_whole_file_bytes);

// Why a file was refused for its size, in the words of the messages that quote it.
Text file_too_large_text(size_t max_bytes);

// A path as the user reads it in messages (UTF-8 on every platform).
Text path_text(const std::filesystem::path& path);
std::filesystem::path path_from_text(std::u32string_view text);

} // namespace orv
