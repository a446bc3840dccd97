/*
 * Launches a program directly from its argument vector and blocks until it ends. On POSIX systems
 * the program is first looked up in PATH, then spawned with the arguments as they are; on Windows
 * the vector has to be joined into one command line, quoted so that the child splits it back into
 * the same arguments. Failures to launch come back in the result as a French message, apart from
 * the program's own exit code.
 */
#include "base/process.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "base/platform_text.h"
#include "base/unicode.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace orv {

#ifndef _WIN32

// A name with a slash is returned as it is, without looking at the disk; a wrong one shows up only
// when it is spawned.
std::optional<std::string> find_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The bound is inclusive so that an empty last entry counts: "/bin:" yields "/bin", then an
    // empty entry at position 5, which stands for the current folder.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string_view::npos) end = dirs.size();
        std::string dir(dirs.substr(start, end - start));
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st;
        // Folders usually carry the execute permission too, so access() alone would accept a
        // folder of that name.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

#endif

#ifdef _WIN32

namespace {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

// The quoting that CommandLineToArgvW and the C runtime undo, so that each argument arrives
// whole, spaces and quotes included.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    // An empty argument must go on to be quoted, otherwise it would leave no trace on the line and
    // shift those after it.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: there, n of them become 2n + 1, the last
        // one escaping the quote. Elsewhere they are written unchanged, so paths keep their form.
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

} // namespace

EditorRun run_and_wait(const std::vector<std::string>& argv) {
    if (argv.empty()) return {false, 0, U"aucun programme indiqué"};
    std::wstring line;
    for (size_t k = 0; k < argv.size(); ++k) {
        if (k) line += L' ';
        append_quoted(line, widen(argv[k]));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the modifiable buffer. With no
    // application name given, it takes the program from the line's first word.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return {false, 0,
                U"impossible de lancer " + from_utf8(argv.front()) + U" (code " +
                    from_ascii(std::to_string(GetLastError())) + U")"};
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {true, static_cast<int>(code), {}};
}

#else

EditorRun run_and_wait(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return {false, 0, U"aucun programme indiqué"};
    std::optional<std::string> program = find_program(argv.front());
    if (!program) return {false, 0, U"programme introuvable : " + from_utf8(argv.front())};
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which outlive the spawn; the list must end with a
    // null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    // posix_spawn returns its error number instead of setting errno. The child still sees argv[0]
    // as the caller wrote it, not the path found.
    int err = posix_spawn(&pid, program->c_str(), nullptr, nullptr, args.data(), environ);
    if (err != 0)
        return {false, 0,
                U"impossible de lancer " + from_utf8(argv.front()) + U" : " +
                    system_error_text(err)};
    int status = 0;
    // A signal handled during the wait interrupts it without the child having ended, so the wait
    // starts again.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return {false, 0, U"attente du programme impossible"};
    }
    // A program killed by signal 9 gives 137.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {true, code, {}};
}

#endif

} // namespace orv
