#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/value.h"

namespace orv {

// The user's mail identifiers file: key=value lines, UTF-8. Keys and values stay UTF-8 bytes.
struct MailIdentifiers {
    std::map<std::string, std::string> settings;
    std::optional<Text> error; // the reader's own French message; settings are empty then
};

// Reads the file at `path`; `shown` is the path as the user wrote it, for the messages.
MailIdentifiers lecture_identifiants_mel(const std::filesystem::path& path, const Text& shown);

// The rules of the file's lines, on bytes already read: a line is trimmed and cut at its first
// "=", key and value trimmed again; lines without "=" are comments; a later key wins.
MailIdentifiers parse_identifiants_mel(std::string_view bytes, const Text& shown);

} // namespace orv
