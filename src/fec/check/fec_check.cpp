#include "fec/check/fec_check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/file_io.h"
#include "base/sequential_file.h"
#include "fec/check/fec_check_pass.h"
#include "fec/io/delimited.h"

// Reading the file for the check: a first pass for its encoding, then the header and the records
// a few megabytes at a time, so that the check holds far less than the file in memory.

namespace orv {

using namespace fec_check;

uint64_t FecCheckReport::total() const {
    uint64_t n = 0;
    for (uint64_t c : counts) n += c;
    return n;
}

uint64_t FecCheckReport::blocking() const {
    uint64_t n = 0;
    for (size_t r = 0; r < RuleCount; ++r)
        if (rule_info(static_cast<Rule>(r)).blocking) n += counts[r];
    return n;
}

size_t FecCheckReport::failed_rules() const {
    return static_cast<size_t>(
        std::count_if(counts.begin(), counts.end(), [](uint64_t c) { return c > 0; }));
}

namespace {

constexpr size_t chunk_bytes = size_t(4) << 20;

// Checks `n` bytes for UTF-8; returns how many bytes at the end start a sequence the next chunk
// completes (0 when the chunk ends on a whole character). `bad` is set on an invalid sequence.
size_t utf8_tail(const char* p, size_t n, bool& bad) {
    size_t i = 0;
    while (i < n) {
        // Most of a FEC is ASCII: eight bytes at a time.
        if (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if ((w & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const size_t len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || (len == 2 && c < 0xC2)) {
            bad = true;
            return 0;
        }
        if (i + len > n) return n - i;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(p[i + k]) & 0xC0) != 0x80) {
                bad = true;
                return 0;
            }
        i += len;
    }
    return 0;
}

// A small file needs no more than its size (and one byte to see its end).
size_t buffer_size(size_t known) { return known ? std::min(chunk_bytes, known + 1) : chunk_bytes; }

bool detect_utf8(const ChunkSource& read, size_t known, bool& utf8, std::string& error) {
    // Room for a whole character carried over from the previous chunk.
    std::string buf(std::max<size_t>(buffer_size(known), 8), '\0');
    size_t carried = 0;
    utf8 = true;
    for (;;) {
        size_t got = 0;
        if (!read(buf.data() + carried, buf.size() - carried, got, error)) return false;
        if (got == 0) {
            utf8 = carried == 0;
            return true;
        }
        bool bad = false;
        const size_t n = carried + got;
        const size_t tail = utf8_tail(buf.data(), n, bad);
        if (bad) {
            utf8 = false;
            return true;
        }
        std::memmove(buf.data(), buf.data() + n - tail, tail);
        carried = tail;
    }
}

// The line where a record starting at `pos` begins, past the empty lines the reader skips.
uint64_t record_start_line(std::string_view data, size_t pos, uint64_t line) {
    while (pos < data.size() && (data[pos] == '\r' || data[pos] == '\n')) {
        if (data[pos] == '\r' && pos + 1 < data.size() && data[pos + 1] == '\n') ++pos;
        ++pos;
        ++line;
    }
    return line;
}

// The buffer of the records: the unread bytes stay at its front while it is filled again.
class Chunks {
  public:
    Chunks(const ChunkSource& read, size_t known) : read_(read), buf_(buffer_size(known), '\0') {}
    bool fill(std::string& error) {
        if (have_ == buf_.size()) buf_.resize(buf_.size() * 2);
        size_t got = 0;
        if (!read_(buf_.data() + have_, buf_.size() - have_, got, error)) return false;
        if (got == 0) eof_ = true;
        have_ += got;
        return true;
    }
    void drop_front(size_t n) {
        std::memmove(buf_.data(), buf_.data() + n, have_ - n);
        have_ -= n;
    }
    std::string_view data() const { return {buf_.data(), have_}; }
    bool eof() const { return eof_; }

  private:
    const ChunkSource& read_;
    std::string buf_;
    size_t have_ = 0;
    bool eof_ = false;
};

// Where the records of the buffer can end without cutting one: after its last line feed (a
// carriage return there may be followed by a line feed in the next chunk); the end at the end of
// the data; nothing when no line ends yet.
std::optional<size_t> safe_cut(std::string_view d, size_t from, bool eof) {
    if (eof) return d.size();
    size_t lf = d.find_last_of('\n');
    if (lf != std::string_view::npos && lf >= from) return lf + 1;
    size_t cr = d.find_last_of('\r');
    if (cr != std::string_view::npos && cr >= from && cr + 1 < d.size()) return cr + 1;
    return std::nullopt;
}

bool read_records(Chunks& chunks, size_t pos, char separator, LinePass& pass, std::string& error) {
    uint64_t line = 2;
    std::vector<std::string_view> fields;
    for (;;) {
        const std::string_view d = chunks.data();
        std::optional<size_t> cut = safe_cut(d, pos, chunks.eof());
        if (cut) {
            DelimitedReader reader(d.substr(0, *cut), separator);
            reader.skip_to(pos, line);
            size_t start = pos;
            uint64_t start_line = line;
            while (reader.next(fields)) {
                const bool quoted = std::memchr(d.data() + start, '"', reader.position() - start);
                pass.record(fields, reader.line(), quoted);
                start = reader.position();
                start_line = reader.next_line();
            }
            if (reader.unclosed_quote()) {
                if (chunks.eof()) {
                    pass.cut_short(record_start_line(d, start, start_line));
                    return true;
                }
                pos = start;
                line = start_line;
            } else {
                pos = *cut;
                line = reader.next_line();
            }
        }
        if (chunks.eof() && pos >= d.size()) return true;
        chunks.drop_front(pos);
        pos = 0;
        if (!chunks.fill(error)) return false;
    }
}

// The header line: read until its line end is in the buffer.
bool header_line(Chunks& chunks, std::string_view& line, size_t& body, std::string& error) {
    for (;;) {
        const std::string_view d = chunks.data();
        const size_t end = d.find_first_of("\r\n");
        // A carriage return last in the buffer may be the first half of CR LF.
        if (chunks.eof() || (end != std::string_view::npos && end + 1 < d.size())) {
            line = first_line(d, body);
            return true;
        }
        if (!chunks.fill(error)) return false;
    }
}

void sort_report(FecCheckReport& report) {
    std::stable_sort(report.listed.begin(), report.listed.end(),
                     [](const FecCheckAnomaly& a, const FecCheckAnomaly& b) {
                         return std::tie(a.rule, a.line, a.order) <
                                std::tie(b.rule, b.line, b.order);
                     });
}

// The exercise: from the day given, or from the day after the closing date one year earlier.
void set_exercise(FecCheckReport& report, std::optional<int32_t> closing,
                  std::optional<int32_t> start, Collector& out) {
    if (!closing) {
        out.not_run(L07, "date de clôture absente du nom du fichier");
        return;
    }
    report.end = closing;
    if (start) {
        report.start = start;
        return;
    }
    int y;
    unsigned m, d;
    civil_from_days(*closing, y, m, d);
    // 29 February has no twin a year earlier: the year then closed on 28 February.
    const bool leap = ((y - 1) % 4 == 0 && (y - 1) % 100 != 0) || (y - 1) % 400 == 0;
    if (m == 2 && d == 29 && !leap) d = 28;
    report.start = days_from_civil(y - 1, m, d) + 1;
    report.start_assumed = true;
}

} // namespace

std::optional<FecCheckReport> check_fec(const std::string& file_name, FecCheckSource source,
                                        std::optional<int32_t> start, std::string& error) {
    FecCheckReport report;
    report.file_name = file_name;
    Collector out(report);
    if (!detect_utf8(source.read, source.size, report.utf8, error) || !source.rewind(error))
        return std::nullopt;
    Chunks chunks(source.read, source.size);
    std::string_view line;
    size_t body = 0;
    if (!chunks.fill(error) || !header_line(chunks, line, body, error)) return std::nullopt;
    const HeaderInfo header = check_header(line, report.utf8, out);
    report.separator = header.separator;
    if (!header.separator) {
        for (int r = 0; r < RuleCount; ++r)
            if (r != F03) out.not_run(static_cast<Rule>(r), "ligne d'en-tête non reconnue (F03)");
        sort_report(report);
        return report;
    }
    const std::optional<int32_t> closing = check_file_name(file_name, out);
    set_exercise(report, closing, start, out);
    LinePass pass(header, report.utf8, report.start, report.end, out, source.size);
    if (!read_records(chunks, body, header.separator, pass, error)) return std::nullopt;
    pass.finish();
    sort_report(report);
    return report;
}

FecCheckReport check_fec_bytes(const std::string& file_name, std::string_view bytes,
                               std::optional<int32_t> start) {
    size_t at = 0;
    FecCheckSource source{[&](char* buffer, size_t room, size_t& got, std::string&) {
                              got = std::min(room, bytes.size() - at);
                              std::memcpy(buffer, bytes.data() + at, got);
                              at += got;
                              return true;
                          },
                          [&](std::string&) {
                              at = 0;
                              return true;
                          },
                          bytes.size()};
    std::string error;
    return *check_fec(file_name, std::move(source), start, error);
}

std::optional<FecCheckReport> check_fec_file(const std::filesystem::path& path,
                                             const std::string& file_name,
                                             std::optional<int32_t> start, std::string& error) {
    SequentialFile file;
    if (!file.open(path, error)) return std::nullopt;
    FecCheckSource source{[&file](char* buffer, size_t room, size_t& got, std::string& why) {
                              return file.read(buffer, room, got, why);
                          },
                          [&file](std::string& why) { return file.rewind(why); }, file.size()};
    return check_fec(file_name, std::move(source), start, error);
}

} // namespace orv
