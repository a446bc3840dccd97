/*
 * Creates the file itself instead of only choosing a name, so that the name is already taken on
 * disk when the caller receives it. The caller owns the file and has to delete it.
 */
#include "base/temporary_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/file_io.h"
#include "base/platform_text.h"
#include "base/unicode.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace orv {

std::variant<std::filesystem::path, Text> temporary_text_file() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) return from_utf8(file_error_reason(ec));
#ifdef _WIN32
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = folder / ("orvane-" + std::to_string(GetTickCount64()) +
                                                    "-" + std::to_string(attempt) + ".txt");
        // The "x" mode makes the opening fail if the file exists, and the next attempt number then
        // gives another name within the same clock tick.
        FILE* f = _wfopen(candidate.c_str(), L"wxb");
        if (f) {
            std::fclose(f);
            return candidate;
        }
    }
    return Text(U"fichier temporaire impossible à créer");
#else
    std::string pattern = (folder / "orvane-expression-XXXXXX.txt").string();
    // The 4 is the length of ".txt", which must follow the six X directly; mkstemps writes the
    // chosen letters into pattern itself.
    int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) return system_error_text(errno);
    ::close(fd);
    return std::filesystem::path(pattern);
#endif
}

} // namespace orv
