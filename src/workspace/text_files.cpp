/*
 * Reads, counts and appends the records of text files that stay open under an identifier in the
 * session. open_text_file makes the shared handle, and the functions at the end file it in
 * FTXT_ouverts, look it up and drop it. The read position is kept in the object, apart from the
 * stream's own, so an append does not disturb the next read. Failures come back as text.
 */
#include "workspace/detail/text_files.h"

#include <cerrno>
#include <cmath>

#include "base/file_io.h"
#include "base/platform_text.h"
#include "base/unicode.h"

namespace orv {

namespace {

// After a failed close the identifier stays registered, but the stream is gone.
constexpr std::u32string_view closed_already = U"le fichier n'est plus ouvert";

} // namespace

OpenTextFile::~OpenTextFile() {
    if (file) std::fclose(file);
}

std::optional<Text> OpenTextFile::close() {
    if (!file) return std::nullopt;
    // fclose ends the stream even when it reports an error, so file is cleared either way;
    // otherwise the destructor would close it twice. errno is copied before another call can
    // change it.
    int status = std::fclose(file);
    int err = errno;
    file = nullptr;
    if (status != 0) return system_error_text(err);
    return std::nullopt;
}

std::optional<Text> OpenTextFile::rewind() {
    if (!file) return Text(closed_already);
    if (std::fseek(file, 0, SEEK_SET) != 0) return system_error_text(errno);
    position = 0;
    return std::nullopt;
}

std::variant<std::optional<std::string>, Text> OpenTextFile::read_record() {
    if (!file) return Text(closed_already);
    // append_record leaves the stream at the end of the file, and C requires a positioning call
    // between a write and a read on the same stream.
    if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0)
        return system_error_text(errno);
    std::string bytes;
    bool any = false;
    int c;
    while ((c = std::getc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        // CR, LF and CR LF each end a record. The byte after a CR is put back unless it is LF, so
        // "a\r\nb\rc" reads as a, b, c.
        if (c == '\r') {
            int next = std::getc(file);
            if (next != '\n' && next != EOF) std::ungetc(next, file);
            break;
        }
        bytes.push_back(static_cast<char>(c));
    }
    if (std::ferror(file)) {
        std::clearerr(file);
        return system_error_text(EIO);
    }
    // Tells an empty line from the end of the file: a lone "\n" gives an empty string, no bytes at
    // all an empty optional.
    if (!any) return std::optional<std::string>();
    position = std::ftell(file);
    return std::optional<std::string>(std::move(bytes));
}

std::variant<long long, Text> OpenTextFile::count_records() {
    if (auto failure = rewind()) return *failure;
    long long count = 0;
    // Starting as if after a line end makes an empty file count 0 records.
    int previous = '\n';
    int c;
    while ((c = std::getc(file)) != EOF) {
        if (c == '\n') {
            // The LF of a CR LF pair was already counted with its CR.
            if (previous != '\r') ++count;
        } else if (c == '\r') {
            ++count;
        }
        previous = c;
    }
    if (std::ferror(file)) {
        std::clearerr(file);
        return system_error_text(EIO);
    }
    // A last line without a line end counts too: "a\nb" gives 2.
    if (previous != '\n' && previous != '\r') ++count;
    // Counting moves the reading position as well: the next read_record returns the first record.
    if (auto failure = rewind()) return *failure;
    return count;
}

std::optional<Text> OpenTextFile::append_record(std::string_view bytes) {
    if (!file) return Text(closed_already);
    if (std::fseek(file, 0, SEEK_END) != 0) return system_error_text(errno);
    std::string line(bytes);
    line += platform_line_end;
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size() || std::fflush(file) != 0) {
        int err = errno;
        std::clearerr(file);
        return system_error_text(err);
    }
    return std::nullopt;
}

std::variant<std::shared_ptr<OpenTextFile>, Text>
open_text_file(const Workspace& ws, const std::filesystem::path& path, bool create) {
    const std::filesystem::path file = ws.at(path);
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) return system_error_text(EISDIR);
    errno = 0;
#ifdef _WIN32
    // Creating empties an existing file, while "r+b" requires one. Binary mode leaves line ends
    // untranslated, as the record reader expects.
    std::FILE* f = _wfopen(file.c_str(), create ? L"w+b" : L"r+b");
#else
    std::FILE* f = std::fopen(file.c_str(), create ? "w+b" : "r+b");
#endif
    if (!f) return system_error_text(errno ? errno : ENOENT) + U" : '" + path_text(path) + U"'";
    auto open = std::make_shared<OpenTextFile>();
    open->file = f;
    return open;
}

// A bare name goes to Exports and gets the extension: "ventes" becomes "Exports/ventes.TXT". The
// extension is compared without case, so "a\b.txt" becomes just "a/b.txt".
Text ftxt_path(std::u32string_view argument) {
    Text path = remove_char(replace_all(argument, U"\\", U"/"), U'"');
    if (!contains(path, U'/')) path = U"Exports/" + path;
    bool has_txt = path.size() >= 4;
    for (size_t k = 0; has_txt && k < 4; ++k) {
        char32_t c = path[path.size() - 4 + k];
        if (c >= U'a' && c <= U'z') c -= 32;
        has_txt = c == U".TXT"[k];
    }
    if (!has_txt) path += U".TXT";
    return path;
}

namespace {

std::optional<BigInt> exact_whole(const Value& v) {
    if (auto b = std::get_if<bool>(&v)) return BigInt(*b ? 1 : 0);
    if (auto z = std::get_if<BigInt>(&v)) return *z;
    return std::nullopt;
}

} // namespace

bool same_identifier(const Value& a, const Value& b) {
    if (is_text(a) || is_text(b))
        return is_text(a) && is_text(b) && std::get<Text>(a) == std::get<Text>(b);
    if (is_no_value(a) || is_no_value(b)) return is_no_value(a) && is_no_value(b);
    auto wa = exact_whole(a), wb = exact_whole(b);
    if (wa && wb) return *wa == *wb;
    if (wa || wb) {
        // Exactly one side is whole here, so the other must hold a double. NaN and infinity are
        // ruled out before cmp and match no whole number.
        double d = std::get<double>(wa ? b : a);
        return !std::isnan(d) && !std::isinf(d) && cmp(wa ? *wa : *wb, d) == 0;
    }
    return std::get<double>(a) == std::get<double>(b);
}

std::shared_ptr<OpenTextFile> find_text_file(const WorkspaceState& state, const Value& id) {
    for (const auto& [key, file] : state.FTXT_ouverts)
        if (same_identifier(key, id)) return file;
    return nullptr;
}

void register_text_file(WorkspaceState& state, const Value& id,
                        std::shared_ptr<OpenTextFile> file) {
    for (auto& [key, open] : state.FTXT_ouverts) {
        if (same_identifier(key, id)) {
            // The replaced handle loses this reference; its file closes once no other owner is
            // left.
            open = std::move(file);
            return;
        }
    }
    state.FTXT_ouverts.emplace_back(id, std::move(file));
}

void forget_text_file(WorkspaceState& state, const Value& id) {
    std::erase_if(state.FTXT_ouverts,
                  [&](const auto& entry) { return same_identifier(entry.first, id); });
}

} // namespace orv
