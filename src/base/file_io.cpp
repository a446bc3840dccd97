/*
 * Turns error numbers into French reasons, reads whole files, appends to them, and replaces them
 * through a temporary file renamed over the target. The temporary's name carries the machine and
 * the process id, so that a later sweep of the folder can tell a dead process's leftovers from a
 * live one's. On POSIX systems the write, flush and rename steps of a replacement first ask
 * file_fault_due, which counts them and can make a chosen one fail; those counters are shared by
 * the whole process. Functions that return an optional text give nullopt on success.
 */
#include "base/file_io.h"

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <random>
#include <signal.h>
#include <thread>
#include <type_traits>

#include "base/grouped_flush.h"
#include "base/platform_text.h"
#include "base/unicode.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orv {

std::string file_error_reason(int errnum) {
    switch (errnum) {
    case 0:
        return "erreur inconnue";
    case ENOENT:
        return "fichier ou dossier introuvable";
    case EACCES:
    case EPERM:
        return "permission refusée";
    case EISDIR:
        return "c'est un dossier";
    case ENOTDIR:
        return "un élément du chemin n'est pas un dossier";
    // A used-up quota reads as a full disk; the guard is for systems that do not define EDQUOT.
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return "plus de place sur le disque";
    case EROFS:
        return "système de fichiers en lecture seule";
    case EEXIST:
        return "le fichier existe déjà";
    case ENOTEMPTY:
        return "le dossier n'est pas vide";
    case ENAMETOOLONG:
        return "nom de fichier trop long";
    case EFBIG:
        return "fichier trop grand";
    case EIO:
        return "erreur d'entrée-sortie";
    case EXDEV:
        return "le fichier ne peut pas être déplacé vers un autre disque";
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return "le fichier est utilisé par un autre programme";
    case EMFILE:
    case ENFILE:
        return "trop de fichiers ouverts";
    case ELOOP:
        return "trop de liens symboliques dans le chemin";
    case EINVAL:
        return "chemin ou opération non valide";
    case ENOMEM:
        return "mémoire insuffisante";
    default:
        return "erreur système " + std::to_string(errnum);
    }
}

std::string file_error_reason(const std::error_code& ec) {
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
        return file_error_reason(ec.value());
    // A value from another category is not an errno, so the table above would give a wrong reason.
    return "erreur système " + std::to_string(ec.value());
}

namespace {

// `seen` counts the calls since the last clear, and `fail_at` is the number of the call that must
// fail, 0 meaning none.
struct FaultPlan {
    std::atomic<int> seen{0};
    std::atomic<int> fail_at{0};
    std::atomic<int> errnum{EIO};
};
// Indexed by the step's numeric value, so a further step needs a larger array.
std::array<FaultPlan, 3> fault_plans;

FaultPlan& plan_of(FileStep step) { return fault_plans[static_cast<size_t>(step)]; }

} // namespace

// `nth` counts from now: with 4 steps already seen, nth 1 sets fail_at to 5 and the very next step
// fails.
void inject_file_fault(FileStep step, int nth, int errnum) {
    FaultPlan& p = plan_of(step);
    p.errnum = errnum;
    p.fail_at = p.seen + nth;
}

// `errnum` may keep its old value, since inject_file_fault sets it again before it arms a failure.
void clear_file_faults() {
    for (FaultPlan& p : fault_plans) {
        p.seen = 0;
        p.fail_at = 0;
    }
}

int file_steps_seen(FileStep step) { return plan_of(step).seen; }

// Called just before the real step. When it returns true, errno is set as a failed system call
// would set it, so callers treat both failures alike.
bool file_fault_due(FileStep step) {
    FaultPlan& p = plan_of(step);
    // The atomic increment gives each call its own number, so two threads cannot both meet the
    // same `fail_at`.
    const int n = ++p.seen;
    if (p.fail_at == 0 || n != p.fail_at) return false;
    errno = p.errnum;
    return true;
}

bool has_control_character(std::u32string_view name) {
    for (char32_t c : name)
        if (c < 0x20) return true;
    return false;
}

bool path_has_control_character(const std::filesystem::path& path) {
    // Where char is signed, byte 0xC3 of an accented letter would be negative without the cast and
    // pass for a control character.
    for (auto c : path.native())
        if (static_cast<std::make_unsigned_t<decltype(c)>>(c) < 0x20) return true;
    return false;
}

Text control_character_refusal(std::u32string_view who) {
    return U"Erreur : " + Text(who) + U" : " + from_utf8(control_character_in_name_reason) + U".";
}

namespace {

Text control_character_reason() { return from_utf8(control_character_in_name_reason); }

} // namespace

// Looks for a file whose name differs from `path` only in the ASCII case of its last `appended`
// characters. For `data.txt` with 4 appended, `data` must match exactly while `.TXT` or `.Txt` is
// accepted. The path comes back unchanged when the wanted file exists, when nothing or more than
// one name matches, or when the folder cannot be opened.
std::filesystem::path with_extension_case_on_disk(const std::filesystem::path& root,
                                                  const std::filesystem::path& path,
                                                  size_t appended) {
    const std::filesystem::path full = root.empty() || path.is_absolute() ? path : root / path;
    std::error_code ec;
    const auto wanted = path.filename().native();
    if (appended == 0 || appended > wanted.size() || std::filesystem::exists(full, ec)) return path;
    const size_t stem = wanted.size() - appended;
    auto folded = [](auto c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    // A bare file name has an empty parent, which cannot be listed.
    const std::filesystem::path folder = full.has_parent_path() ? full.parent_path() : ".";
    std::filesystem::path found;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().native();
        if (name.size() != wanted.size() || name.compare(0, stem, wanted, 0, stem) != 0) continue;
        bool same = true;
        for (size_t i = stem; same && i < name.size(); ++i)
            same = folded(name[i]) == folded(wanted[i]);
        if (!same) continue;
        if (!found.empty()) return path; // two candidates: guess neither
        found = it->path().filename();
    }
    if (found.empty()) return path;
    // Only the file name is swapped, so a path relative to `root` stays relative.
    std::filesystem::path chosen = path;
    return chosen.replace_filename(found);
}

Text path_text(const std::filesystem::path& path) {
    std::u8string u8 = path.u8string();
    return from_utf8(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
}

// The char8_t string makes the path constructor read the bytes as UTF-8; from plain chars, Windows
// would read them in its own code page.
std::filesystem::path path_from_text(std::u32string_view text) {
    std::string utf8 = to_utf8(text);
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

namespace {

// temporary_path_for builds names from these marks and temporary_owner takes them apart, so both
// must change together.
constexpr std::string_view temporary_mark = ".orvane.";
constexpr std::string_view temporary_end = ".tmp";
// temporary_owner accepts a temporary's name with this suffix added, and temporary_path_for leaves
// room for it.
constexpr std::string_view kept_end = ".old";
constexpr size_t longest_name = 255; // bytes, on every file system the product meets

long process_id() {
#ifdef _WIN32
    return _getpid();
#else
    return ::getpid();
#endif
}

// Two processes of two machines (or containers) may share a folder and a process id.
const std::string& process_token() {
    // Drawn once, so the token stays the same for the whole life of the process.
    static const std::string token = [] {
        std::random_device rd;
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(rd()));
        return std::string(hex);
    }();
    return token;
}

// This machine's name as temporaries carry it: a folder shared over the network may hold the
// temporaries of another machine's live processes, whose ids mean nothing here.
const std::string& host_mark() {
    static const std::string mark = [] {
        char name[256] = {};
#ifdef _WIN32
        DWORD size = sizeof name;
        if (!GetComputerNameA(name, &size)) name[0] = 0;
#else
        // The last byte is held back and stays zero, because a truncated name need not come back
        // terminated.
        if (::gethostname(name, sizeof name - 1) != 0) name[0] = 0;
#endif
        std::string out;
        // Dots must go, since temporary_owner splits names at them: `pc.local` becomes `pc-local`.
        // The limit of 32 characters leaves most of the name's length to the target.
        for (const char* c = name; *c && out.size() < 32; ++c)
            out.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c : '-');
        return out.empty() ? std::string("machine") : out;
    }();
    return mark;
}

// The process id a temporary of this machine carries in its name, or 0 for any other name.
long temporary_owner(std::string_view name) {
    if (name.ends_with(kept_end)) name.remove_suffix(kept_end.size());
    if (!name.starts_with(".") || !name.ends_with(temporary_end)) return 0;
    name.remove_suffix(temporary_end.size());
    // From the end: the random part, the process id, the machine, the program.
    auto last_part = [&name]() -> std::string_view {
        // Takes off what follows the last dot and shortens `name`, so each call below gets the
        // next part to the left and their order matters.
        const size_t dot = name.rfind('.');
        if (dot == std::string_view::npos) return {};
        std::string_view part = name.substr(dot + 1);
        name = name.substr(0, dot);
        return part;
    };
    if (last_part().empty()) return 0;
    const std::string_view digits = last_part();
    // Nine digits at most keep std::stol within a 32-bit long: 999999999 is below 2147483647.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    // The left side runs first and removes the machine with its dot. What remains, such as
    // `.a.txt.orvane`, gets a dot back to be compared with the mark.
    if (last_part() != host_mark() || !(std::string(name) + ".").ends_with(temporary_mark))
        return 0;
    return std::stol(std::string(digits));
}

bool process_exists(long pid) {
#ifdef _WIN32
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // Any refusal but this one, access denied for example, counts the process as alive, so that
    // its file is kept.
    if (!h) return GetLastError() != ERROR_INVALID_PARAMETER;
    CloseHandle(h);
    return true;
#else
    // Another user's process answers "not permitted": it exists.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#endif
}

} // namespace

// Builds a hidden name in the target's folder: `a.txt` gives `.a.txt.orvane.pc.1234.0a1b2c3d.tmp`
// for process 1234 on machine `pc`. Within one process the same target gives the same name, so two
// threads must not write one target at the same time.
std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
    const std::string end = std::string(temporary_mark) + host_mark() + "." +
                            std::to_string(process_id()) + "." + process_token() +
                            std::string(temporary_end);
    const std::u8string whole = target.filename().u8string();
    std::string name = "." + std::string(whole.begin(), whole.end());
    // Counted in bytes: with machine `pc` and process 1234 the ending takes 28, and 255 - 28 - 4
    // leaves 223 for the dot and the target's name.
    const size_t room = longest_name - end.size() - kept_end.size();
    if (name.size() > room) {
        // `name[cut]` is the first byte dropped. If it is the second byte of `é` (C3 A9), the cut
        // steps back once and the whole letter goes.
        size_t cut = room;
        // Cut between two characters, never inside one.
        while (cut > 1 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    name += end;
    // The same folder means the same file system, which the later rename needs.
    return target.parent_path() / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// Best effort: an error ends the scan or leaves an entry in place, and is not reported to the
// caller.
void remove_stale_temporaries(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::u8string u8 = it->path().filename().u8string();
        const long owner =
            temporary_owner(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
        // Zero marks a file that is no temporary of this machine. A process id taken over by a new
        // process keeps the leftover until a later sweep.
        if (owner <= 0 || owner == process_id() || process_exists(owner)) continue;
        std::error_code ignored;
        if (it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
    }
}

#ifdef _WIN32

// On Windows the durability asked for is ignored: the bytes are flushed before the replacement in
// either case.
std::optional<Text> write_file_atomically(const std::filesystem::path& target,
                                          std::string_view content, Durability) {
    const std::filesystem::path temporary = temporary_path_for(target);
    FILE* f = _wfopen(temporary.c_str(), L"wb");
    if (!f) return system_error_text(errno);
    bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size() &&
                   std::fflush(f) == 0 && _commit(_fileno(f)) == 0;
    // Read before fclose, which may change errno; a failed close replaces it only when the writing
    // had succeeded.
    int err = errno;
    if (std::fclose(f) != 0 && written) {
        written = false;
        err = errno;
    }
    if (!written) {
        _wremove(temporary.c_str());
        return system_error_text(err);
    }
    if (!MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Taken before the removal, which would overwrite the last error.
        DWORD code = GetLastError();
        _wremove(temporary.c_str());
        return U"le fichier n'a pas pu être remplacé (code " + from_ascii(std::to_string(code)) +
               U")";
    }
    return std::nullopt;
}

#else

namespace {

// The whole of `content`, through as many writes as the system needs; `done` counts the bytes
// that reached the file. The errno of the failure, or 0.
int write_all(int fd, std::string_view content, size_t& done) {
    // `done` belongs to the caller and must start at 0; after a failure append_to_file reads it to
    // know how much to cut off.
    while (done < content.size()) {
        // A planned fault takes the place of the write and goes through the same checks as a real
        // one.
        ssize_t n = file_fault_due(FileStep::write)
                        ? -1
                        : ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Whether the file holds exactly `content` already: a batch that repeats a request has nothing
// to replace. Read back rather than remembered, so that another program's rewrite is seen.
bool file_holds(const std::filesystem::path& file, off_t size, std::string_view content) {
    // A different length settles it without opening the file. Above 65536 bytes the file counts as
    // different and is simply rewritten.
    if (size < 0 || static_cast<size_t>(size) != content.size() || size > (off_t{1} << 16))
        return false;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // One byte more than expected, so that a file that has grown since its size was taken reads
    // too long and does not match.
    std::string held(content.size() + 1, '\0');
    size_t got = 0;
    // A read error just ends the loop; the short count then makes the answer false and the file is
    // rewritten.
    for (ssize_t n;
         got < held.size() && (n = ::read(fd, held.data() + got, held.size() - got)) > 0;)
        got += static_cast<size_t>(n);
    ::close(fd);
    return got == content.size() && std::string_view(held.data(), got) == content;
}

} // namespace

// Fills a temporary file and renames it over the target, so that a reader finds the old content or
// the new, never a mix. A failure up to and including the rename removes the temporary and leaves
// the target as it was.
std::optional<Text> write_file_atomically(const std::filesystem::path& target,
                                          std::string_view content, Durability durability) {
    if (path_has_control_character(target)) return control_character_reason();
    const std::filesystem::path folder = target.parent_path();
    struct stat existing;
    // `existing` holds values only when this is true; `deferred` and the permissions below both
    // depend on it.
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    // A file that did not exist yet is flushed before its name appears: no file system promises
    // to write a new name's data first, and an empty file is worse than none.
    const bool deferred = durability == Durability::grouped && replacing &&
                          S_ISREG(existing.st_mode) &&
                          flush_may_follow_rename(folder, existing.st_dev);
    // Only for a deferred write: skipping flushes nothing, while the other kind must have its
    // content on disk on return.
    if (deferred && file_holds(target, existing.st_size, content)) return std::nullopt;
    if (!deferred || grouped_sweep_due(folder)) remove_stale_temporaries(folder);
    const std::filesystem::path temporary = temporary_path_for(target);
    // O_TRUNC empties a leftover of the same name; O_NOFOLLOW makes the open fail on a symbolic
    // link instead of writing to the file it points at.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return system_error_text(errno);
    // The error number is passed by value, so close and unlink cannot change what is reported.
    auto fail = [&](int err) -> std::optional<Text> {
        ::close(fd);
        ::unlink(temporary.c_str());
        return system_error_text(err);
    };
    // The replacement keeps the permissions the user gave the file.
    if (replacing) ::fchmod(fd, existing.st_mode & 07777);
    size_t done = 0;
    if (int err = write_all(fd, content, done)) return fail(err);
    if (!deferred && (file_fault_due(FileStep::fsync) || ::fsync(fd) != 0)) return fail(errno);
    // From here on `fail` no longer fits: it would close the descriptor a second time.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temporary.c_str());
        return system_error_text(err);
    }
    if (file_fault_due(FileStep::rename) || ::rename(temporary.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temporary.c_str());
        return system_error_text(err);
    }
    // The target is already replaced at this point, so an error returned here concerns the flush
    // and not the content's place.
    return deferred ? note_grouped_write(target) : std::nullopt;
}

#endif

#ifdef _WIN32

std::optional<Text> append_to_file(const std::filesystem::path& path, std::string_view content) {
    if (path_has_control_character(path)) return control_character_reason();
    FILE* f = _wfopen(path.c_str(), L"ab");
    if (!f) return system_error_text(errno);
    // The chain stops at the first step that fails, so the errno saved below belongs to it.
    bool ok = !file_fault_due(FileStep::write) &&
              std::fwrite(content.data(), 1, content.size(), f) == content.size() &&
              std::fflush(f) == 0;
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) return system_error_text(err);
    return std::nullopt;
}

#else

// An entry is appended whole or not at all: a disk that fills up half-way through it would leave
// a torn entry, and the next one glued to it. The bytes go in one write; whatever part of them
// reached the file is cut off again when the rest cannot follow.
std::optional<Text> append_to_file(const std::filesystem::path& path, std::string_view content) {
    if (path_has_control_character(path)) return control_character_reason();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return system_error_text(errno);
    struct stat before {};
    // The size before the append is what a failed entry is cut back to; without it nothing is cut.
    const bool sized = ::fstat(fd, &before) == 0;
    size_t done = 0;
    int err = write_all(fd, content, done);
    if (err && done > 0 && sized) {
        // Only when nobody else appended meanwhile: their entry must not go with ours.
        struct stat now {};
        // With 100 bytes before and 30 of 50 written, a size of 130 means the tail is ours and the
        // file returns to 100. At 170 another entry has arrived, and nothing is cut.
        if (::fstat(fd, &now) == 0 && now.st_size == before.st_size + static_cast<off_t>(done))
            if (::ftruncate(fd, before.st_size) != 0) {
                // Nothing more can be done: the write's own error is reported below.
            }
    }
    // A close error counts only when the write gave none, so the first reason is the one reported.
    if (::close(fd) != 0 && !err) err = errno;
    if (err) return system_error_text(err);
    return std::nullopt;
}

#endif

std::optional<Text> sync_file(const std::filesystem::path& path) {
#ifdef _WIN32
    FILE* f = _wfopen(path.c_str(), L"r+b");
    if (!f) return system_error_text(errno);
    bool ok = !file_fault_due(FileStep::fsync) && _commit(_fileno(f)) == 0;
    int err = errno;
    std::fclose(f);
    return ok ? std::nullopt : std::optional<Text>(system_error_text(err));
#else
    // On Linux fsync flushes the file's data whichever descriptor wrote it, and read access is
    // enough; _commit needs a file opened for writing.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return system_error_text(errno);
    bool ok = !file_fault_due(FileStep::fsync) && ::fsync(fd) == 0;
    int err = errno;
    ::close(fd);
    return ok ? std::nullopt : std::optional<Text>(system_error_text(err));
#endif
}

// An open descriptor keeps a file's blocks allocated after its name is removed or replaced, so the
// slow freeing moves to the last close. The caller must pass the result to release_held_file; -1
// means that nothing is held.
int hold_large_file(const std::filesystem::path& path) {
#ifdef _WIN32
    (void)path;
    return -1;
#else
    // Below this, the freeing is too short to be worth a thread.
    constexpr off_t large = off_t{16} << 20;
    // O_NONBLOCK keeps the open from waiting on a named pipe, which the regular-file check then
    // turns away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < large) {
        ::close(fd);
        return -1;
    }
    return fd;
#endif
}

void release_held_file(int held) {
#ifndef _WIN32
    if (held < 0) return;
    try {
        // Detached, so the caller does not wait for the blocks to be freed; if no thread can
        // start, the close happens here.
        std::thread([held] { ::close(held); }).detach();
    } catch (const std::system_error&) {
        ::close(held);
    }
#else
    (void)held;
#endif
}

void remove_soon(const std::filesystem::path& path) {
    // Held before the removal, since afterwards the name no longer leads to the file.
    const int held = hold_large_file(path);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    release_held_file(held);
}

// Reads in chunks of 65536 bytes until the end without asking for a size first, so a pipe can be
// read too. On failure the bytes are empty and the error holds the reason.
FileContent read_whole_file(const std::filesystem::path& path, size_t max_bytes) {
    if (path_has_control_character(path)) return {false, {}, control_character_reason()};
    std::error_code ec;
    // On Linux fopen opens a folder for reading and only the read fails, which would give a vaguer
    // reason.
    if (std::filesystem::is_directory(path, ec)) return {false, {}, system_error_text(EISDIR)};
    // Cleared so that an older error is not blamed if fopen fails without setting errno.
    errno = 0;
#ifdef _WIN32
    FILE* f = _wfopen(path.c_str(), L"rb");
#else
    FILE* f = std::fopen(path.c_str(), "rb");
#endif
    if (!f) return {false, {}, system_error_text(errno ? errno : ENOENT)};
    FileContent content{true, {}, {}};
    char chunk[1 << 16];
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof chunk, f);
        // Checked before the append, so the content never exceeds the limit; a file of exactly
        // `max_bytes` is accepted.
        if (content.bytes.size() + n > max_bytes) {
            content = {false, {}, file_too_large_text(max_bytes)};
            break;
        }
        content.bytes.append(chunk, n);
        // A short count means the end or an error, and ferror tells which. A file of exactly 65536
        // bytes takes a second read, which returns 0.
        if (n < sizeof chunk) {
            if (std::ferror(f)) content = {false, {}, system_error_text(EIO)};
            break;
        }
    }
    std::fclose(f);
    return content;
}

Text file_too_large_text(size_t max_bytes) {
    // The shift turns bytes into whole MiB, rounded down: 268435456 gives 256.
    return U"le fichier dépasse la taille maximale de " +
           from_ascii(std::to_string(max_bytes >> 20)) + U" Mio lue en une fois";
}

} // namespace orv
