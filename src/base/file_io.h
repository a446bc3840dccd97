#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/text.h"

// Writing the user's files whole or not at all, and the checks every name from a formula goes
// through before it reaches the system.
namespace orv {

// A name from a formula may hold a control character (U+0000 to U+001F). A NUL cuts the name where
// it meets the system, so that another file (the constants file, the registers file) would be
// written instead; the others make names nobody can type. Every built-in that names a file
// refuses such a name before anything is opened, and every reader and writer below refuses the
// path as well.
bool has_control_character(std::u32string_view name);
bool path_has_control_character(const std::filesystem::path& path);
inline constexpr const char* control_character_in_name_reason =
    "le nom de fichier contient un caractère de contrôle";
// "Erreur : {who} : le nom de fichier contient un caractère de contrôle."
Text control_character_refusal(std::u32string_view who);

// The extensions the system appends to names (".TXT") are written for file systems that ignore
// letter case: a call that works on one system must work on the other. When `path` (relative to
// `root`, or absolute) does not exist and exactly one file of its folder differs from it only by
// the case of the last `appended` characters of its name, that file's path, in the same form;
// `path` otherwise. For names read only: a name written keeps the extension as it is appended.
std::filesystem::path with_extension_case_on_disk(const std::filesystem::path& root,
                                                  const std::filesystem::path& path,
                                                  size_t appended);

// The temporary file that stands beside `target` while it is being replaced. It lives in the same
// folder so that the final rename never crosses file systems, and its name says whose it is:
// ".{target's name}.orvane.{machine}.{process id}.{random}.tmp", the random part drawn once per
// process.
// A name too long for the file system loses the end of the target's name, never the rest, with
// room left for the ".old" some writers add.
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

// What `kill -9` or a power cut left behind: the temporaries of processes that no longer exist,
// in `folder`, are removed. Those of a live process (this one, another session) and those of
// another machine are left alone.
// Every writer calls it before it starts.
void remove_stale_temporaries(const std::filesystem::path& folder);

// When a replacement reaches the disk. `now`: the temporary is flushed before it is renamed over
// the target, for every file of the user's work. `grouped`: for the state rewritten after every
// request (the current expression), whose flushes may be gathered while grouping is on (see
// group_flushes); without grouping it is `now`.
enum class Durability { now, grouped };

// For the files that hold the user's work: the content goes to a temporary file beside the
// target, is flushed to disk, and only then renamed over the target. A failure at any step leaves
// the target as it was; the French description of the failure is returned.
std::optional<Text> write_file_atomically(const std::filesystem::path& target,
                                          std::string_view content,
                                          Durability durability = Durability::now);

// A batch rewrites the same state files thousands of times a second: with grouping on, a
// `grouped` replacement is renamed over its target at once (every reader sees it) and flushed to
// disk with its folder at most once per `interval`, by the first grouped write after it has
// passed, or by flush_grouped_writes; a target that holds the content already is left alone. A
// zero interval turns grouping off (the default) after flushing what is pending.
void group_flushes(std::chrono::milliseconds interval);
// Flushes every grouped replacement not yet on disk, and its folder. The failure's description,
// or nothing; the files hold their new content either way.
std::optional<Text> flush_grouped_writes();

// Appends to a log-like file, creating it (not its folder) when missing.
std::optional<Text> append_to_file(const std::filesystem::path& path, std::string_view content);

// Flushes a file written by another library to disk before it replaces the user's file.
std::optional<Text> sync_file(const std::filesystem::path& path);

// Dropping a large file's last name frees its blocks and its cached pages there and then: 0.1 s
// for a 250 MB processed file replaced by its reload, seconds for ten times that. A large regular
// file held open before its name goes is freed only when released, on a thread of its own.
// -1 when the file is small, not a regular file, or cannot be held.
int hold_large_file(const std::filesystem::path& path);
void release_held_file(int held); // nothing for -1
// Removes `path`, a large file's freeing left to a thread of its own; errors are ignored.
void remove_soon(const std::filesystem::path& path);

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

// Every file-system failure the user reads is told in French from here: errno values and the
// error codes of std::filesystem alike; a code without a French text is given by its number, never
// in the system's English.
std::string file_error_reason(int errnum);
std::string file_error_reason(const std::error_code& ec);

// Tests only: makes the n-th write, rename or fsync of the file layer from now fail, so that every
// user-file writer can be shown to keep the earlier file whole and to say why in French.
enum class FileStep { write, rename, fsync };
void inject_file_fault(FileStep step, int nth, int errnum = EIO);
void clear_file_faults();
// How many operations of that kind went through the file layer since the last clear.
int file_steps_seen(FileStep step);
// Called by every writer of the file layer before the real operation: true (errno set) when the
// injected failure is due.
bool file_fault_due(FileStep step);

// A path as the user reads it in messages (UTF-8 on every platform).
Text path_text(const std::filesystem::path& path);
std::filesystem::path path_from_text(std::u32string_view text);

} // namespace orv
