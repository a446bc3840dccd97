#include "fec/io/delimited.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.h"

namespace orv {

namespace {

long long modification_ns(const struct stat& st) {
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

} // namespace

MappedFile::~MappedFile() {
    guard_.release();
    if (mapped_) ::munmap(const_cast<char*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
}

bool MappedFile::open(const std::filesystem::path& path, std::string& error) {
    if (path_has_control_character(path)) {
        error = control_character_in_name_reason;
        return false;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = system_reason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        error = S_ISDIR(st.st_mode)  ? file_error_reason(EISDIR)
                : st.st_mode && !err ? std::string("ce n'est pas un fichier ordinaire")
                                     : file_error_reason(err);
        ::close(fd);
        return false;
    }
    // Kept open: its size and date at the end of the reading tell whether it changed meanwhile.
    fd_ = fd;
    mtime_ns_ = modification_ns(st);
    size_ = static_cast<size_t>(st.st_size);
    if (size_ == 0) {
        data_ = "";
        run_mapping_test_hook(path);
        return true;
    }
    // Not populated at once: the pages come in ahead of the reader (sequential read-ahead) and
    // go once it has passed them, so that only a window of the file is resident at any time.
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    int err = errno;
    if (p == MAP_FAILED) {
        error = system_reason(err);
        size_ = 0;
        return false;
    }
    ::madvise(p, size_, MADV_SEQUENTIAL);
    data_ = static_cast<const char*>(p);
    mapped_ = true;
    guard_.watch(data_, size_);
    run_mapping_test_hook(path);
    return true;
}

void MappedFile::forget(size_t begin, size_t end) const {
    if (!mapped_) return; // the bytes are no mapping: nothing to give back
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t base = reinterpret_cast<uintptr_t>(data_);
    const uintptr_t from = (base + begin + page - 1) / page * page;
    const uintptr_t to = (base + std::min(end, size_)) / page * page;
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

bool MappedFile::changed() const {
    if (guard_.faulted()) return true;
    if (fd_ < 0) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return true;
    return static_cast<size_t>(st.st_size) != size_ || modification_ns(st) != mtime_ns_;
}

std::string_view first_line(std::string_view data, size_t& next_pos) {
    size_t end = data.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        next_pos = data.size();
        return data;
    }
    next_pos = end + 1;
    if (data[end] == '\r' && next_pos < data.size() && data[next_pos] == '\n') ++next_pos;
    return data.substr(0, end);
}

namespace {

inline uint64_t has_byte(uint64_t w, uint64_t pattern) {
    uint64_t x = w ^ pattern;
    return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}

} // namespace

// Eight bytes at a time to the next separator or line end: most of a FEC is plain fields.
size_t DelimitedReader::field_end(const char* d, size_t pos, size_t n) const {
    const uint64_t sep = 0x0101010101010101ull * static_cast<unsigned char>(sep_);
    const uint64_t lf = 0x0101010101010101ull * '\n';
    const uint64_t cr = 0x0101010101010101ull * '\r';
#ifdef __SSE2__
    // Sixteen bytes at a time where the processor compares them at once: a field of a FEC mostly
    // ends within the first sixteen.
    const __m128i sep16 = _mm_set1_epi8(sep_), lf16 = _mm_set1_epi8('\n'),
                  cr16 = _mm_set1_epi8('\r');
    while (pos + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + pos));
        const int hit = _mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, sep16), _mm_cmpeq_epi8(v, lf16)),
                         _mm_cmpeq_epi8(v, cr16)));
        if (hit) return pos + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hit)));
        pos += 16;
    }
#endif
    while (pos + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, d + pos, 8);
        uint64_t hit = has_byte(w, sep) | has_byte(w, lf) | has_byte(w, cr);
        if (hit) return pos + static_cast<size_t>(__builtin_ctzll(hit) >> 3);
        pos += 8;
    }
    while (pos < n && d[pos] != sep_ && d[pos] != '\n' && d[pos] != '\r') ++pos;
    return pos;
}

// A line without a double quote, the bulk of any FEC, split at every separator found sixteen
// bytes at a time; false, having read nothing, when the line holds a double quote anywhere or
// ends too near the end of the data, for the field by field reading below.
bool DelimitedReader::plain_line(std::vector<std::string_view>& fields) {
#ifdef __SSE2__
    const char* d = data_.data();
    const size_t n = data_.size();
    const __m128i sep16 = _mm_set1_epi8(sep_), lf16 = _mm_set1_epi8('\n'),
                  cr16 = _mm_set1_epi8('\r'), quote16 = _mm_set1_epi8('"');
    size_t start = pos_;
    for (size_t at = pos_; at + 16 <= n; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
        const auto ends = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf16), _mm_cmpeq_epi8(v, cr16))));
        // The bytes before the line's end, all sixteen when it ends further on.
        const unsigned line = ends ? (ends & (0u - ends)) - 1 : 0xFFFFu;
        if (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote16))) & line) break;
        for (auto seps = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, sep16))) & line;
             seps; seps &= seps - 1) {
            const size_t sep = at + static_cast<size_t>(__builtin_ctz(seps));
            fields.emplace_back(d + start, sep - start);
            start = sep + 1;
        }
        if (!ends) continue;
        size_t end = at + static_cast<size_t>(__builtin_ctz(ends));
        fields.emplace_back(d + start, end - start);
        if (d[end] == '\r' && end + 1 < n && d[end + 1] == '\n') ++end;
        pos_ = end + 1;
        ++line_;
        return true;
    }
    fields.clear();
#else
    (void)fields;
#endif
    return false;
}

bool DelimitedReader::next(std::vector<std::string_view>& fields) {
    const char* d = data_.data();
    const size_t n = data_.size();
    for (;;) {
        fields.clear();
        if (pos_ >= n) return false;
        // Skip empty lines.
        if (d[pos_] == '\n' || d[pos_] == '\r') {
            if (d[pos_] == '\r' && pos_ + 1 < n && d[pos_ + 1] == '\n') ++pos_;
            ++pos_;
            ++line_;
            continue;
        }
        record_line_ = line_;
        if (d[pos_] != '"' && plain_line(fields)) return true;
        size_t k = 0;
        for (;;) {
            // One field starts at pos_.
            if (pos_ < n && d[pos_] == '"') {
                const size_t open_line = line_;
                size_t start = ++pos_;
                bool doubled = false;
                size_t close = std::string_view::npos;
                while (pos_ < n) {
                    char c = d[pos_];
                    if (c == '"') {
                        if (pos_ + 1 < n && d[pos_ + 1] == '"') {
                            doubled = true;
                            pos_ += 2;
                            continue;
                        }
                        close = pos_;
                        ++pos_;
                        break;
                    }
                    if (c == '\n' || (c == '\r' && !(pos_ + 1 < n && d[pos_ + 1] == '\n'))) ++line_;
                    ++pos_;
                }
                if (close == std::string_view::npos) {
                    unclosed_ = true;
                    record_line_ = open_line;
                    return false;
                }
                std::string_view inner(d + start, close - start);
                // Text after the closing quote belongs to the same field, as spreadsheet
                // programs read it.
                size_t tail = pos_;
                while (pos_ < n && d[pos_] != sep_ && d[pos_] != '\n' && d[pos_] != '\r') ++pos_;
                if (doubled || tail != pos_) {
                    if (unescaped_.size() <= k) unescaped_.resize(k + 1);
                    std::string& u = unescaped_[k];
                    u.clear();
                    for (size_t i = 0; i < inner.size(); ++i) {
                        u.push_back(inner[i]);
                        if (inner[i] == '"') ++i;
                    }
                    u.append(d + tail, pos_ - tail);
                    fields.emplace_back(u);
                } else {
                    fields.push_back(inner);
                }
            } else {
                size_t start = pos_;
                pos_ = field_end(d, pos_, n);
                fields.emplace_back(d + start, pos_ - start);
            }
            ++k;
            if (pos_ < n && d[pos_] == sep_) {
                ++pos_;
                continue;
            }
            // End of line or of data.
            if (pos_ < n) {
                if (d[pos_] == '\r' && pos_ + 1 < n && d[pos_ + 1] == '\n') ++pos_;
                ++pos_;
                ++line_;
            }
            return true;
        }
    }
}

std::string latin1_to_utf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size() + 8);
    for (char byte : latin1) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::optional<std::string> utf8_to_latin1(std::string_view utf8, std::string* bad) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            unsigned char c2 = static_cast<unsigned char>(utf8[i + 1]);
            if ((c2 & 0xC0) == 0x80) {
                out.push_back(static_cast<char>(((c & 0x03) << 6) | (c2 & 0x3F)));
                ++i;
                continue;
            }
        }
        if (bad) {
            size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            *bad = std::string(utf8.substr(i, len));
        }
        return std::nullopt;
    }
    return out;
}

bool is_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        if (len == 2 && c < 0xC2) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

std::string system_reason(int err) { return file_error_reason(err); }

AtomicFile::AtomicFile(std::filesystem::path target)
    : target_(std::move(target)), temp_(temporary_path_for(target_)) {}

AtomicFile::~AtomicFile() {
    direct_.reset(); // its thread writes to out_
    if (out_) std::fclose(out_);
    if (!committed_) {
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
    }
}

bool AtomicFile::open(std::string& error) {
    if (path_has_control_character(target_)) {
        error = control_character_in_name_reason;
        return false;
    }
    std::error_code ec;
    std::filesystem::path parent = target_.parent_path();
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
        error = "le dossier " + parent.string() + " n'existe pas";
        return false;
    }
    remove_stale_temporaries(parent);
    out_ = std::fopen(temp_.c_str(), "wb");
    if (!out_) {
        error = system_reason(errno);
        return false;
    }
    return true;
}

void AtomicFile::write_directly() {
    if (!out_ || direct_) return;
    try {
        direct_ = std::make_unique<DirectWriter>(::fileno(out_));
    } catch (const std::exception&) {
        // The ordinary writing does the same, more slowly.
    }
}

bool AtomicFile::write(std::string_view bytes) {
    if (!out_ || write_failed_) return false;
    if (file_fault_due(FileStep::write) ||
        (direct_ ? !direct_->write(bytes)
                 : std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size())) {
        write_failed_ = true;
        write_errno_ = direct_ && direct_->error() ? direct_->error() : errno ? errno : EIO;
        return false;
    }
    if (direct_) return true;
#ifdef __linux__
    // The disk starts writing in the background as the file grows, so that the flush before the
    // rename has little left to wait for: on a 250 MB processed file it waited 0.2 s with the
    // processor idle. Only a hint: the flush at close still reports any failure.
    unflushed_ += bytes.size();
    if (unflushed_ >= (size_t(8) << 20) && std::fflush(out_) == 0) {
        ::sync_file_range(::fileno(out_), 0, 0, SYNC_FILE_RANGE_WRITE);
        unflushed_ = 0;
    }
#endif
    return true;
}

bool AtomicFile::close(std::string& error) {
    if (!out_) return true;
    int err = write_failed_ ? write_errno_ : 0;
    if (direct_) {
        const int late = direct_->finish();
        direct_.reset();
        if (!err) err = late;
    }
    if (!err && (std::fflush(out_) != 0 || std::ferror(out_))) err = errno ? errno : EIO;
    // On disk before the rename: a crash just after it must not leave an empty target.
    if (!err && (file_fault_due(FileStep::fsync) || ::fsync(::fileno(out_)) != 0))
        err = errno ? errno : EIO;
    if (std::fclose(out_) != 0 && !err) err = errno;
    out_ = nullptr;
    if (err || write_failed_) {
        write_failed_ = true;
        error = file_error_reason(err ? err : EIO);
        return false;
    }
    return true;
}

bool AtomicFile::commit(std::string& error) {
    if (!close(error)) return false;
    if (write_failed_) {
        error = file_error_reason(write_errno_ ? write_errno_ : EIO);
        return false;
    }
    std::error_code ec;
    // A large file replaced is freed on a thread of its own, not in the rename.
    const int replaced = hold_large_file(target_);
    if (file_fault_due(FileStep::rename))
        ec = std::error_code(errno, std::generic_category());
    else
        std::filesystem::rename(temp_, target_, ec);
    release_held_file(replaced);
    if (ec) {
        error = file_error_reason(ec);
        return false;
    }
    committed_ = true;
    return true;
}

} // namespace orv
