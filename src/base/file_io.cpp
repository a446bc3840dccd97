#include "base/file_io.h"

#include <cerrno>
#include <cstdio>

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

Text path_text(const std::filesystem::path& path) {
    std::u8string u8 = path.u8string();
    return from_utf8(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
}

std::filesystem::path path_from_text(std::u32string_view text) {
    std::string utf8 = to_utf8(text);
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
#ifdef _WIN32
    long pid = _getpid();
#else
    long pid = ::getpid();
#endif
    std::u8string name = u8"." + target.filename().u8string() + u8"." +
                         std::filesystem::path(std::to_string(pid)).u8string() + u8".tmp";
    return target.parent_path() / std::filesystem::path(name);
}

#ifdef _WIN32

std::optional<Text> write_file_atomically(const std::filesystem::path& target,
                                          std::string_view content) {
    const std::filesystem::path temporary = temporary_path_for(target);
    FILE* f = _wfopen(temporary.c_str(), L"wb");
    if (!f) return system_error_text(errno);
    bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size() &&
                   std::fflush(f) == 0 && _commit(_fileno(f)) == 0;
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
        DWORD code = GetLastError();
        _wremove(temporary.c_str());
        return U"le fichier n'a pas pu être remplacé (code " + from_ascii(std::to_string(code)) +
               U")";
    }
    return std::nullopt;
}

#else

std::optional<Text> write_file_atomically(const std::filesystem::path& target,
                                          std::string_view content) {
    const std::filesystem::path temporary = temporary_path_for(target);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return system_error_text(errno);
    auto fail = [&](int err) -> std::optional<Text> {
        ::close(fd);
        ::unlink(temporary.c_str());
        return system_error_text(err);
    };
    // The replacement keeps the permissions the user gave the file.
    struct stat existing;
    if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temporary.c_str());
        return system_error_text(err);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temporary.c_str());
        return system_error_text(err);
    }
    return std::nullopt;
}

#endif

std::optional<Text> append_to_file(const std::filesystem::path& path, std::string_view content) {
#ifdef _WIN32
    FILE* f = _wfopen(path.c_str(), L"ab");
#else
    FILE* f = std::fopen(path.c_str(), "ab");
#endif
    if (!f) return system_error_text(errno);
    bool ok =
        std::fwrite(content.data(), 1, content.size(), f) == content.size() && std::fflush(f) == 0;
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) return system_error_text(err);
    return std::nullopt;
}

FileContent read_whole_file(const std::filesystem::path& path, size_t max_bytes) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return {false, {}, system_error_text(EISDIR)};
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
        if (content.bytes.size() + n > max_bytes) {
            content = {false, {}, file_too_large_text(max_bytes)};
            break;
        }
        content.bytes.append(chunk, n);
        if (n < sizeof chunk) {
            if (std::ferror(f)) content = {false, {}, system_error_text(EIO)};
            break;
        }
    }
    std::fclose(f);
    return content;
}

Text file_too_large_text(size_t max_bytes) {
    return U"le fichier dépasse la taille maximale de " +
           from_ascii(std::to_string(max_bytes >> 20)) + U" Mio lue en une fois";
}

} // namespace orv
