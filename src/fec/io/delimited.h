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

#include "base/atomic_file.h"
#include "base/mapped_file.h"

// Reading ";", tab or "|" separated files: the FEC, the journal types file, multi-FEC files.

namespace orv {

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
    bool quoted_field(std::vector<std::string_view>& fields, size_t k);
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

} // namespace orv
