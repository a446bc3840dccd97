#include "fec/renum/fec_renum.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "fec/io/byte_scanner.h"
#include "fec/io/delimited.h"
#include "fec/table/cell_reading.h"

// Reading a FEC file for the renumbering: its encoding, its records, its columns and amounts.

namespace orv {

std::string renum_place(size_t line, const std::string& name) {
    return " à la ligne " + std::to_string(line) + " du fichier " + name;
}

namespace {

// The code points of Windows-1252 from 0x80 to 0x9F.
constexpr char16_t cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string cp1252_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    size_t i = 0;
    while (i < bytes.size()) {
        // Runs of plain ASCII, the bulk of any FEC, are copied as they are; eight bytes at a time
        // are checked for a high bit.
        size_t run = i;
        for (uint64_t w; run + 8 <= bytes.size(); run += 8) {
            std::memcpy(&w, bytes.data() + run, 8);
            if (w & 0x8080808080808080ull) break;
        }
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
        out.append(bytes.data() + i, run - i);
        if (run == bytes.size()) break;
        const unsigned char b = static_cast<unsigned char>(bytes[run]);
        put_utf8(out, b < 0xA0 ? cp1252_high[b - 0x80] : b);
        i = run + 1;
    }
    return out;
}

std::string decode_fec_text(std::string_view bytes) {
    return valid_utf8(bytes) ? std::string(bytes) : cp1252_to_utf8(bytes);
}

namespace {

// A record whose fields all lie in `data` one after another, one separator apart, none quoted
// (a quoted field's text starts just after its opening quote) and none holding a quote, can be
// copied as it is: writing its fields one by one would give the same bytes.
bool plain_record(const std::vector<std::string_view>& fields, std::string_view data, char sep) {
    const char* begin = data.data();
    const char* end = begin + data.size();
    const char* first = fields.front().data();
    const char* last = fields.back().data() + fields.back().size();
    if (!first || first < begin || last > end || last - first > 65535) return false;
    for (size_t k = 0; k < fields.size(); ++k) {
        const char* f = fields[k].data();
        // A field rebuilt by the reader (a doubled quote made single) lives in the reader's own
        // buffer: only a field inside `data` may be looked at around, or copied from there.
        const auto at = reinterpret_cast<uintptr_t>(f);
        if (at < reinterpret_cast<uintptr_t>(begin) ||
            at + fields[k].size() > reinterpret_cast<uintptr_t>(end))
            return false;
        if (f > begin && f[-1] == '"') return false;
        if (k && (f != fields[k - 1].data() + fields[k - 1].size() + 1 || f[-1] != sep))
            return false;
    }
    return std::memchr(first, '"', static_cast<size_t>(last - first)) == nullptr;
}

// The field ends (from `pos`) of the record at `pos` when nothing before its line end is a quote,
// appended to `ends`, and where its line ends; false, with `ends` as it was, for a record that
// holds a quote or is too long to be kept plain. Blocks of 16 bytes are compared at once.
bool scan_plain_line(std::string_view data, size_t pos, char sep, std::vector<uint16_t>& ends,
                     size_t& line_end) {
    const char* d = data.data();
    const size_t n = data.size(), mark = ends.size();
    size_t i = pos;
    line_end = n;
    const ByteScanner scan(sep);
    for (; i + ByteScanner::block <= n; i += ByteScanner::block) {
        const ByteScanner::Marks m = scan.marks(d + i);
        const unsigned before = ByteScanner::before_line_end(m.line_ends);
        if (m.quotes & before) {
            ends.resize(mark);
            return false;
        }
        for (unsigned seps = m.separators & before; seps; seps &= seps - 1)
            ends.push_back(static_cast<uint16_t>(i + ByteScanner::first(seps) - pos));
        if (m.line_ends) {
            line_end = i + ByteScanner::first(m.line_ends);
            break;
        }
    }
    if (line_end == n) {
        for (; i < n && d[i] != '\n' && d[i] != '\r'; ++i) {
            if (d[i] == '"') {
                ends.resize(mark);
                return false;
            }
            if (d[i] == sep) ends.push_back(static_cast<uint16_t>(i - pos));
        }
        line_end = i;
    }
    if (line_end - pos > 65535) {
        ends.resize(mark);
        return false;
    }
    ends.push_back(static_cast<uint16_t>(line_end - pos));
    return true;
}

// Reads the records after the header. Most are split here, a line at a time; a record that may
// hold quotes goes through the delimited reader, from where this left off.
class RenumParser {
  public:
    RenumParser(RenumFile& out, const std::string& name, RenumFailure& failure)
        : out_(out), data_(out.text), reader_(data_, out.separator), name_(name),
          failure_(failure) {}

    bool run() {
        if (!reader_.next(fields_)) return !unclosed();
        header();
        size_t pos = reader_.position(), line = reader_.next_line();
        const char* d = data_.data();
        const size_t n = data_.size();
        auto past_line_end = [&](size_t& p) {
            if (d[p] == '\r' && p + 1 < n && d[p + 1] == '\n') ++p;
            ++p;
            ++line;
        };
        for (;;) {
            while (pos < n && (d[pos] == '\n' || d[pos] == '\r')) past_line_end(pos);
            if (pos >= n) return true;
            const size_t mark = out_.ends.size();
            size_t line_end;
            if (scan_plain_line(data_, pos, out_.separator, out_.ends, line_end)) {
                if (!add(out_.ends.size() - mark, line)) return false;
                out_.plain.push_back(1);
                out_.start.push_back(pos);
                out_.first.push_back(static_cast<uint32_t>(mark));
                pos = line_end;
                if (pos < n) past_line_end(pos);
                continue;
            }
            reader_.skip_to(pos, line);
            if (!reader_.next(fields_)) return !unclosed();
            if (!add(fields_.size(), reader_.line())) return false;
            add_fields();
            pos = reader_.position();
            line = reader_.next_line();
        }
    }

  private:
    // The header was recognised once trimmed; its names are read trimmed as well.
    void header() {
        for (std::string_view f : fields_) out_.header.push_back(keep(f));
        if (!out_.header.empty()) {
            std::string_view& h = out_.header.front();
            while (!h.empty() && (h.front() == ' ' || h.front() == '\t')) h.remove_prefix(1);
            std::string_view& t = out_.header.back();
            while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
        }
        // Sized from the bytes (a FEC line is rarely under 100 bytes), so that the vectors are
        // not copied again and again as they grow.
        const size_t lines_guess = data_.size() / 100 + 16;
        out_.ends.reserve(lines_guess * out_.header.size());
        for (auto* v : {&out_.first, &out_.count, &out_.line}) v->reserve(lines_guess);
        out_.start.reserve(lines_guess);
        out_.plain.reserve(lines_guess);
    }

    bool add(size_t count, size_t line) {
        if (count > out_.header.size()) {
            failure_.reason = "la ligne a " + std::to_string(count) + " champs, plus que les " +
                              std::to_string(out_.header.size()) + " colonnes de l'en-tête," +
                              renum_place(line, name_);
            return false;
        }
        out_.count.push_back(static_cast<uint32_t>(count));
        out_.line.push_back(static_cast<uint32_t>(line));
        return true;
    }

    // The record the delimited reader returned.
    void add_fields() {
        if (plain_record(fields_, data_, out_.separator)) {
            const char* begin = fields_.front().data();
            out_.plain.push_back(1);
            out_.start.push_back(static_cast<uint64_t>(begin - data_.data()));
            out_.first.push_back(static_cast<uint32_t>(out_.ends.size()));
            for (std::string_view f : fields_)
                out_.ends.push_back(static_cast<uint16_t>(f.data() + f.size() - begin));
        } else {
            out_.plain.push_back(0);
            out_.start.push_back(0);
            out_.first.push_back(static_cast<uint32_t>(out_.fields.size()));
            for (std::string_view f : fields_) out_.fields.push_back(keep(f));
        }
    }

    // Fields that had quotes to undo live in the reader only until its next record.
    std::string_view keep(std::string_view f) {
        if (f.empty() || (f.data() >= data_.data() && f.data() < data_.data() + data_.size()))
            return f;
        return std::string_view(out_.unescaped.emplace_back(f));
    }

    bool unclosed() {
        if (!reader_.unclosed_quote()) return false;
        failure_.reason = "guillemet jamais refermé" + renum_place(reader_.line(), name_);
        return true;
    }

    RenumFile& out_;
    std::string_view data_;
    DelimitedReader reader_;
    const std::string& name_;
    RenumFailure& failure_;
    std::vector<std::string_view> fields_;
};

} // namespace

bool parse_renum_file(std::string text, char separator, const std::string& name, RenumFile& out,
                      RenumFailure& failure) {
    out = RenumFile{};
    out.text = std::move(text);
    out.separator = separator;
    return RenumParser(out, name, failure).run();
}

bool find_renum_columns(const RenumFile& f, const std::string& name, RenumColumns& cols,
                        RenumFailure& failure) {
    auto find = [&](std::string_view col, size_t& at) {
        auto it = std::find(f.header.begin(), f.header.end(), col);
        if (it == f.header.end()) {
            failure.reason =
                "la colonne " + std::string(col) + " manque dans l'en-tête du fichier " + name;
            return false;
        }
        at = static_cast<size_t>(it - f.header.begin());
        return true;
    };
    if (!find("EcritureDate", cols.ecriture_date) || !find("JournalCode", cols.journal_code) ||
        !find("Debit", cols.debit) || !find("Credit", cols.credit) ||
        !find("EcritureNum", cols.ecriture_num))
        return false;
    const size_t needed = std::max({cols.ecriture_date, cols.journal_code, cols.debit, cols.credit,
                                    cols.ecriture_num}) +
                          1;
    for (size_t r = 0; r < f.records(); ++r) {
        if (f.count[r] >= needed) continue;
        for (auto [col, at] : {std::pair{"EcritureDate", cols.ecriture_date},
                               {"JournalCode", cols.journal_code},
                               {"Debit", cols.debit},
                               {"Credit", cols.credit},
                               {"EcritureNum", cols.ecriture_num}})
            if (at >= f.count[r]) {
                failure.reason =
                    "la ligne n'a pas de champ " + std::string(col) + renum_place(f.line[r], name);
                return false;
            }
    }
    return true;
}

namespace {

// The amounts a FEC holds, "1234,50" or "-12.5": at most 15 digits, so that the digits make a
// whole number a double holds exactly and one division by an exact power of ten rounds it
// correctly, as strtod does. Anything else is left to the general reading.
bool plain_amount(std::string_view s, double& value) {
    static constexpr double powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) ++i;
    uint64_t digits = 0;
    size_t count = 0, decimals = 0, point = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<uint64_t>(c - '0');
            ++count;
            decimals += point;
        } else if ((c == ',' || c == '.') && !point && count) {
            point = 1;
        } else {
            return false;
        }
    }
    if (count == 0 || count > 15 || (point && decimals == 0)) return false;
    const double v = static_cast<double>(digits) / powers_of_ten[decimals];
    value = negative ? -v : v;
    return true;
}

} // namespace

bool read_renum_amount(std::string_view text, double& value) {
    if (plain_amount(text, value)) return true;
    std::string s(text);
    std::replace(s.begin(), s.end(), ',', '.');
    return sql_number_text(s, value);
}

} // namespace orv
