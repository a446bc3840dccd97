/*
 * Cuts delimited text held in memory into records whose fields are views, and converts text
 * between ISO-8859-1 and UTF-8. For a record that does not open with a double quote, next() first
 * tries plain_line(), and when that gives up it reads field by field through field_end() and
 * quoted_field(). They share pos_ and line_, which plain_line() moves only on success, so the
 * slower reading restarts at the same byte. A returned view points into the data or into
 * unescaped_, whose texts later records overwrite, so it must be used or copied before the next
 * call.
 */
#include "fec/io/delimited.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

#include "base/file_io.h"
#include "fec/io/byte_scanner.h"

namespace orv {

// Stops at the first CR or LF and steps over a CR LF pair as one: "a\r\nb" gives "a" and next_pos
// 3. Without a line end the whole data is the line and next_pos is its size.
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

// To the next separator or line end: most of a FEC is plain fields, and a field of a FEC mostly
// ends within the first sixteen bytes.
size_t DelimitedReader::field_end(const char* d, size_t pos, size_t n) const {
    const ByteScanner scan(sep_);
    // marks() reads sixteen bytes whatever they hold, so the last bytes of the data, fewer than a
    // block, are compared one by one after this loop.
    for (; pos + ByteScanner::block <= n; pos += ByteScanner::block) {
        const ByteScanner::Marks m = scan.marks(d + pos);
        // Quotes are left out on purpose: inside a field that did not open with one, a double
        // quote is ordinary text.
        if (const unsigned hit = m.separators | m.line_ends) return pos + ByteScanner::first(hit);
    }
    while (pos < n && d[pos] != sep_ && d[pos] != '\n' && d[pos] != '\r') ++pos;
    return pos;
}

// A line without a double quote, the bulk of any FEC, split at every separator found sixteen
// bytes at a time; false, having read nothing, when the line holds a double quote anywhere or
// ends too near the end of the data, for the field by field reading below.
bool DelimitedReader::plain_line(std::vector<std::string_view>& fields) {
    const char* d = data_.data();
    const size_t n = data_.size();
    const ByteScanner scan(sep_);
    size_t start = pos_;
    for (size_t at = pos_; at + ByteScanner::block <= n; at += ByteScanner::block) {
        const ByteScanner::Marks m = scan.marks(d + at);
        // Limits the block to the current line, so that a quote or separator of the following line
        // counts for nothing here. With line ends at bits 2 and 5, the mask is binary 11: bytes 0
        // and 1.
        const unsigned line = ByteScanner::before_line_end(m.line_ends);
        if (m.quotes & line) break;
        // Each turn clears the lowest bit set, so the fields come out from left to right.
        for (unsigned seps = m.separators & line; seps; seps &= seps - 1) {
            const size_t sep = at + ByteScanner::first(seps);
            fields.emplace_back(d + start, sep - start);
            start = sep + 1;
        }
        // The field begun at start may run on into the next block; start is kept and nothing is
        // added yet.
        if (!m.line_ends) continue;
        size_t end = at + ByteScanner::first(m.line_ends);
        fields.emplace_back(d + start, end - start);
        if (d[end] == '\r' && end + 1 < n && d[end + 1] == '\n') ++end;
        pos_ = end + 1;
        ++line_;
        return true;
    }
    // Drops the fields already split off, since the caller reads the line again from pos_.
    fields.clear();
    return false;
}

// The quoted field at pos_, its text unquoted into unescaped_[k] where it must be; false on a
// quote that the data never closes.
bool DelimitedReader::quoted_field(std::vector<std::string_view>& fields, size_t k) {
    const char* d = data_.data();
    const size_t n = data_.size();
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
        // A CR followed by LF is not counted here but at its LF, so the pair adds one line.
        if (c == '\n' || (c == '\r' && !(pos_ + 1 < n && d[pos_ + 1] == '\n'))) ++line_;
        ++pos_;
    }
    if (close == std::string_view::npos) {
        unclosed_ = true;
        // line() then tells where the unclosed quote opened, which may be below the record's first
        // line when an earlier field held line breaks.
        record_line_ = open_line;
        return false;
    }
    std::string_view inner(d + start, close - start);
    // Text after the closing quote belongs to the same field, as spreadsheet
    // programs read it.
    size_t tail = pos_;
    while (pos_ < n && d[pos_] != sep_ && d[pos_] != '\n' && d[pos_] != '\r') ++pos_;
    if (doubled || tail != pos_) {
        // One text per field index, so two unquoted fields of the same record never share storage.
        if (unescaped_.size() <= k) unescaped_.resize(k + 1);
        std::string& u = unescaped_[k];
        u.clear();
        // Any quote left in inner is the first of a pair: it is copied and its twin skipped, so
        // a""b becomes a"b.
        for (size_t i = 0; i < inner.size(); ++i) {
            u.push_back(inner[i]);
            if (inner[i] == '"') ++i;
        }
        u.append(d + tail, pos_ - tail);
        fields.emplace_back(u);
    } else {
        fields.push_back(inner);
    }
    return true;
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
                if (!quoted_field(fields, k)) return false;
            } else {
                size_t start = pos_;
                pos_ = field_end(d, pos_, n);
                fields.emplace_back(d + start, pos_ - start);
            }
            ++k;
            // A separator is always followed by another field, even at the end of the data: "a;"
            // gives "a" and an empty field.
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
            // Two bytes are enough up to U+00FF: 0xE9 becomes 0xC3 0xA9.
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
        // Only the lead bytes C2 and C3 encode U+0080 to U+00FF; for C3 A9 the bits join back into
        // E9.
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            unsigned char c2 = static_cast<unsigned char>(utf8[i + 1]);
            if ((c2 & 0xC0) == 0x80) {
                out.push_back(static_cast<char>(((c & 0x03) << 6) | (c2 & 0x3F)));
                ++i;
                continue;
            }
        }
        if (bad) {
            // The lead byte gives the character's length, and substr shortens it if the text ends
            // sooner.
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
        // A length of 0 marks a byte that cannot start a character, such as a stray continuation
        // byte.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        if (len == 2 && c < 0xC2) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

} // namespace orv
