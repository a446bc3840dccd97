#pragma once

#include <cstddef>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/direct_writer.h"
#include "base/mapping_guard.h"

// Reading ";", tab or "|" separated files: the FEC, the journal types file, multi-FEC files.

namespace orv {

// A read-only view of a whole file, memory-mapped so that a load of hundreds of megabytes never
// copies the file. Another program may shrink or rewrite the file meanwhile: the reader asks
// `changed()` once it has read what it needs, and throws it all away when true.
class MappedFile {
  public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();
    // Nothing when the file cannot be opened or read; `error` then says why.
    bool open(const std::filesystem::path& path, std::string& error);
    std::string_view bytes() const { return {data_, size_}; }
    // The file was cut short, grew or was rewritten in place since it was opened.
    bool changed() const;
    // The whole pages of [begin, end) are dropped from memory: a reader that has passed them
    // needs them no more, and a file of gigabytes would otherwise stay resident to the end. A
    // later read faults them in again from the file.
    void forget(size_t begin, size_t end) const;

  private:
    const char* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
    int fd_ = -1;
    long long mtime_ns_ = 0;
    MappingGuard guard_;
};

// Splits records: fields may be enclosed in double quotes (holding separators and line breaks, a
// doubled quote standing for one); LF, CR LF and a lone CR all end a line; empty lines are skipped.
class DelimitedReader {
  public:
    DelimitedReader(std::string_view data, char separator) : data_(data), sep_(separator) {}

    // The next non-empty record; false at the end of the data or on an unclosed quote.
    bool next(std::vector<std::string_view>& fields);
    // Line (from 1) where the record last returned starts.
    size_t line() const { return record_line_; }
    // Line (from 1) where reading goes on.
    size_t next_line() const { return line_; }
    // Set when reading stopped on a quote that the data never closes.
    bool unclosed_quote() const { return unclosed_; }
    size_t position() const { return pos_; }
    // Whether a field points into the data itself, rather than into a text unquoted for it that
    // the next record reuses.
    bool in_data(std::string_view field) const {
        return field.data() >= data_.data() && field.data() <= data_.data() + data_.size();
    }
    void skip_to(size_t pos, size_t line) {
        pos_ = pos;
        line_ = line;
    }

  private:
    size_t field_end(const char* d, size_t pos, size_t n) const;
    bool plain_line(std::vector<std::string_view>& fields);
    std::string_view data_;
    char sep_;
    size_t pos_ = 0;
    size_t line_ = 1;
    size_t record_line_ = 0;
    bool unclosed_ = false;
    // A deque: growing it for a later field must not move the texts earlier fields point into.
    std::deque<std::string> unescaped_;
};

// The first line of the data (without its line end), and where the second begins.
std::string_view first_line(std::string_view data, size_t& next_pos);

std::string latin1_to_utf8(std::string_view latin1);
// Nothing when a character lies beyond U+00FF; `bad` then holds it (UTF-8).
std::optional<std::string> utf8_to_latin1(std::string_view utf8, std::string* bad = nullptr);
bool is_ascii(std::string_view s);
bool valid_utf8(std::string_view s);

// Writes to a temporary file beside the target and renames it over the target only on commit,
// so that a failed write never leaves a half file nor spoils an earlier one.
class AtomicFile {
  public:
    explicit AtomicFile(std::filesystem::path target);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile(); // removes the temporary file unless committed
    const std::filesystem::path& temp_path() const { return temp_; }
    const std::filesystem::path& target() const { return target_; }
    // Opens the temporary file for writing; false with `error` set when impossible.
    bool open(std::string& error);
    // For a large file written once: after open and before the first write, its bytes go to
    // the disk past the system's cache (see DirectWriter). Stays an ordinary write when that
    // cannot be set up.
    void write_directly();
    bool write(std::string_view bytes);
    // Flushes and closes the temporary file (for writers that open it themselves, skip open).
    bool close(std::string& error);
    bool commit(std::string& error);

  private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::FILE* out_ = nullptr;
    std::unique_ptr<DirectWriter> direct_;
    bool committed_ = false;
    bool write_failed_ = false;
    int write_errno_ = 0;
    size_t unflushed_ = 0; // bytes written since the disk was last asked to start writing
};

// A file-system failure in French, for messages.
std::string system_reason(int err);

} // namespace orv
