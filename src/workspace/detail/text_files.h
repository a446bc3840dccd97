#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/workspace.h"
#include "engine/value.h"
#include "workspace/workspace_state.h"

namespace orv {

// A text file opened by FTXT_OUVRE or FTXT_CREE. Reads go record by record from `position`; every
// write is appended at the end of the file, so that a record is never written over another one
// whatever reads or moves came before.
struct OpenTextFile {
    std::FILE* file = nullptr;
    long long position = 0; // byte offset of the next record to read

    OpenTextFile() = default;
    OpenTextFile(const OpenTextFile&) = delete;
    OpenTextFile& operator=(const OpenTextFile&) = delete;
    ~OpenTextFile();

    // Each returns the French description of a failure, or nothing.
    std::optional<Text> close();
    // The record at the position, still in the file's bytes; nothing at the end of the file.
    std::variant<std::optional<std::string>, Text> read_record();
    std::variant<long long, Text> count_records();
    std::optional<Text> append_record(std::string_view bytes);
    std::optional<Text> rewind();
};

// Opens an existing file for reading and writing, or creates (empties) one.
std::variant<std::shared_ptr<OpenTextFile>, Text>
open_text_file(const Workspace& ws, const std::filesystem::path& path, bool create);

// FTXT_OUVRE and FTXT_CREE paths: backslashes to "/", quotes removed, a bare name placed in
// "Exports", ".TXT" added when missing.
Text ftxt_path(std::u32string_view argument);

// Identifiers compare as values: 1, 1.0 and True are one identifier, the text "1" another.
bool same_identifier(const Value& a, const Value& b);
std::shared_ptr<OpenTextFile> find_text_file(const WorkspaceState& state, const Value& id);
void register_text_file(WorkspaceState& state, const Value& id, std::shared_ptr<OpenTextFile> file);
void forget_text_file(WorkspaceState& state, const Value& id);

} // namespace orv
