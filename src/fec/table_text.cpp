#include "fec/detail/table_text.h"

#include "base/unicode.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace orv {

namespace {

// "nan", "inf" or "-inf": the end of what was written.
char* write_not_finite(double d, char* o) {
    const char* text = std::isnan(d) ? "nan" : d < 0 ? "-inf" : "inf";
    const size_t length = std::strlen(text);
    std::memcpy(o, text, length);
    return o + length;
}

// Amounts in cents, the bulk of any FEC: when the double is the one nearest to a whole number of
// cents, that decimal is its shortest form (two such decimals lie further apart than the double's
// spacing below 1e13), and it is written without the general algorithm. Nothing written
// otherwise.
char* write_cents(double d, char* o) {
    const double a = std::fabs(d);
    if (a >= 1e13) return nullptr;
    const double cents = a * 100.0;
    const double k = std::nearbyint(cents);
    if (k != cents || k / 100.0 != a) return nullptr;
    if (std::signbit(d)) *o++ = '-';
    const uint64_t c = static_cast<uint64_t>(k);
    o = std::to_chars(o, o + 20, c / 100).ptr;
    *o++ = '.';
    const unsigned frac = static_cast<unsigned>(c % 100);
    *o++ = static_cast<char>('0' + frac / 10);
    if (frac % 10) *o++ = static_cast<char>('0' + frac % 10);
    return o;
}

// The shortest round-trip digits of a finite double, without sign or point, and the exponent of
// the first one.
struct ShortestDigits {
    char digits[24];
    int count = 0;
    int exponent = 0;
    bool negative = false;
};

ShortestDigits shortest_digits(double d) {
    char sci[40];
    auto res = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
    const char* p = sci;
    const char* end = res.ptr;
    ShortestDigits out;
    if (*p == '-') {
        out.negative = true;
        ++p;
    }
    while (p < end && *p != 'e') {
        if (*p != '.') out.digits[out.count++] = *p;
        ++p;
    }
    std::from_chars(p + 1 + (p[1] == '+'), end, out.exponent);
    return out;
}

// d.ddde+XX, the exponent with two digits at least.
char* write_exponent_form(const ShortestDigits& s, char* o) {
    *o++ = s.digits[0];
    if (s.count > 1) {
        *o++ = '.';
        std::memcpy(o, s.digits + 1, static_cast<size_t>(s.count - 1));
        o += s.count - 1;
    }
    const int x = s.exponent;
    *o++ = 'e';
    *o++ = x < 0 ? '-' : '+';
    const int ax = x < 0 ? -x : x;
    if (ax < 10) *o++ = '0';
    return std::to_chars(o, o + 4, ax).ptr;
}

// ddd.ddd, with ".0" after a whole number and "0.000" before a small one.
char* write_positional_form(const ShortestDigits& s, char* o) {
    const int n = s.count, x = s.exponent;
    if (x < 0) {
        *o++ = '0';
        *o++ = '.';
        for (int k = 0; k < -x - 1; ++k) *o++ = '0';
        std::memcpy(o, s.digits, static_cast<size_t>(n));
        return o + n;
    }
    if (n <= x + 1) {
        std::memcpy(o, s.digits, static_cast<size_t>(n));
        o += n;
        for (int k = 0; k < x + 1 - n; ++k) *o++ = '0';
        *o++ = '.';
        *o++ = '0';
        return o;
    }
    std::memcpy(o, s.digits, static_cast<size_t>(x + 1));
    o += x + 1;
    *o++ = '.';
    std::memcpy(o, s.digits + x + 1, static_cast<size_t>(n - x - 1));
    return o + (n - x - 1);
}

} // namespace

size_t format_number(double d, char* out) {
    if (!std::isfinite(d)) return static_cast<size_t>(write_not_finite(d, out) - out);
    if (char* end = write_cents(d, out)) return static_cast<size_t>(end - out);
    const ShortestDigits s = shortest_digits(d);
    char* o = out;
    if (s.negative) *o++ = '-';
    o = s.exponent < -4 || s.exponent >= 16 ? write_exponent_form(s, o)
                                            : write_positional_form(s, o);
    return static_cast<size_t>(o - out);
}

namespace {

bool is_processed_comma_column(std::string_view name) {
    return name == "Débit" || name == "Crédit" || name == "Solde" || name == "MtTVA" ||
           name == "BaseTVA" || name == "EcritureTxTVA";
}

// The bytes of every text of a column as the output writes them (encoded, quoted when needed),
// computed once per distinct text rather than once per line.
struct EncodedTexts {
    std::string bytes;
    std::vector<uint64_t> offsets{0};
    // 1 when the text is encoded as it is written instead: it cannot be encoded (the writing then
    // says where), or it is a large cell, which is not worth holding twice.
    std::vector<uint8_t> bad;
    std::string_view at(uint32_t code) const {
        return {bytes.data() + offsets[code], offsets[code + 1] - offsets[code]};
    }
};

// A cell longer than this goes out in pieces of this size, the stop asked between them: a query
// can make a cell of hundreds of megabytes, seconds of writing.
constexpr size_t cell_piece_bytes = size_t(1) << 20;

class Writer {
  public:
    Writer(AtomicFile& out, const TableTextOptions& options) : out_(out), opt_(options) {
        buf_.reserve(1 << 20);
    }

    void raw(std::string_view bytes) { buf_.append(bytes); }
    // The output's bytes of a text, into `out`; false when it cannot be encoded.
    bool encode(std::string_view utf8, std::string& out, std::string& bad) {
        if (utf8.size() > cell_piece_bytes) return false;
        std::string saved;
        saved.swap(buf_);
        bool ok = text(utf8, bad);
        out.append(buf_);
        buf_.swap(saved);
        return ok;
    }
    // False when the text cannot be encoded; `bad` then holds the character.
    bool text(std::string_view utf8, std::string& bad) {
        std::string_view bytes = utf8;
        if (opt_.latin1 && !is_ascii(utf8)) {
            auto l = utf8_to_latin1(utf8, &bad);
            if (!l) return false;
            scratch_ = std::move(*l);
            bytes = scratch_;
        }
        bool quote = false;
        for (char c : bytes)
            if (c == opt_.separator || c == '"' || c == '\r' || c == '\n') {
                quote = true;
                break;
            }
        if (quote) buf_.push_back('"');
        for (size_t at = 0; at < bytes.size() && !stopped_; at += cell_piece_bytes) {
            const std::string_view piece = bytes.substr(at, cell_piece_bytes);
            if (!quote) {
                buf_.append(piece);
            } else {
                for (char c : piece) {
                    if (c == '"') buf_.push_back('"');
                    buf_.push_back(c);
                }
            }
            if (bytes.size() > cell_piece_bytes) {
                flush();
                stopped_ = opt_.progress && opt_.progress->should_stop(0);
            }
        }
        if (quote) buf_.push_back('"');
        return true;
    }
    // The person stopped the writing inside a large cell.
    bool stopped() const { return stopped_; }
    void number(double d, bool comma) {
        if (std::isnan(d) && !opt_.processed_file) return;
        char tmp[40];
        size_t len = format_number(d, tmp);
        if (comma)
            for (size_t i = 0; i < len; ++i)
                if (tmp[i] == '.') tmp[i] = ',';
        buf_.append(tmp, len);
    }
    void whole(int64_t v) {
        char tmp[24];
        buf_.append(tmp, static_cast<size_t>(std::to_chars(tmp, tmp + sizeof tmp, v).ptr - tmp));
    }
    void date(int32_t days) {
        int y;
        unsigned m, d;
        civil_from_days(days, y, m, d);
        // Written by hand: a formatted print per date was a visible share of the whole file.
        char tmp[24];
        char* o = tmp;
        if (y < 0) {
            *o++ = '-';
            y = -y;
        }
        const auto year = static_cast<unsigned>(y);
        if (year < 1000) *o++ = '0';
        if (year < 100) *o++ = '0';
        if (year < 10) *o++ = '0';
        o = std::to_chars(o, tmp + 12, year).ptr;
        auto two = [&](unsigned v) {
            *o++ = '-';
            *o++ = static_cast<char>('0' + v / 10);
            *o++ = static_cast<char>('0' + v % 10);
        };
        two(m);
        two(d);
        buf_.append(tmp, static_cast<size_t>(o - tmp));
    }
    void separator() { buf_.push_back(opt_.separator); }
    void end_line() {
        buf_.append("\r\n");
        if (buf_.size() >= (1 << 20)) flush();
    }
    bool flush() {
        bool ok = out_.write(buf_);
        buf_.clear();
        return ok;
    }

  private:
    AtomicFile& out_;
    const TableTextOptions& opt_;
    std::string buf_;
    std::string scratch_;
    bool stopped_ = false;
};

// The header line, and which columns take a decimal comma; false, with the fault, when a
// column's name cannot be encoded.
bool write_header(Writer& w, const std::vector<Column>& columns, const TableTextOptions& options,
                  std::vector<uint8_t>& comma, TableTextResult& result) {
    comma.assign(columns.size(), 0);
    std::string bad;
    for (size_t k = 0; k < columns.size(); ++k) {
        comma[k] = options.processed_file && is_processed_comma_column(columns[k].name());
        if (k) w.separator();
        if (!w.text(columns[k].name(), bad)) {
            result.ok = false;
            result.fault = EncodingFault{SIZE_MAX, columns[k].name(), columns[k].name(), bad};
            return false;
        }
    }
    w.end_line();
    return true;
}

// Each text column's dictionary encoded once, so that a line copies its cells' bytes.
std::vector<EncodedTexts> encoded_dictionaries(Writer& w, const std::vector<Column>& columns) {
    std::vector<EncodedTexts> encoded(columns.size());
    std::string bad;
    for (size_t k = 0; k < columns.size(); ++k) {
        const Column& col = columns[k];
        if (col.mixed() || col.kind() != CellKind::String) continue;
        const Dictionary& dict = col.dictionary();
        EncodedTexts& e = encoded[k];
        e.offsets.reserve(dict.size() + 1);
        e.bad.assign(dict.size(), 0);
        for (uint32_t c = 0; c < dict.size(); ++c) {
            if (!w.encode(dict.at(c), e.bytes, bad)) e.bad[c] = 1;
            e.offsets.push_back(e.bytes.size());
        }
    }
    return encoded;
}

void interrupted(TableTextResult& result) {
    result.ok = false;
    result.error = to_utf8(interruption_message);
}

// A text cell, from its encoded dictionary entry when there is one; false, with the fault or
// the interruption, when the writing ends there.
bool write_text_cell(Writer& w, const Column& col, const EncodedTexts& encoded, size_t row,
                     TableTextResult& result) {
    if (!encoded.bad.empty()) {
        const uint32_t c = col.code(row);
        if (!encoded.bad[c]) {
            w.raw(encoded.at(c));
            return true;
        }
    }
    std::string_view t = col.mixed() ? col.cell(row).text : col.dictionary().at(col.code(row));
    std::string bad;
    if (!w.text(t, bad)) {
        result.ok = false;
        result.fault = EncodingFault{row, col.name(), std::string(t), bad};
        return false;
    }
    if (w.stopped()) {
        interrupted(result);
        return false;
    }
    return true;
}

bool write_line(Writer& w, const std::vector<Column>& columns,
                const std::vector<EncodedTexts>& encoded, const std::vector<uint8_t>& comma,
                size_t row, TableTextResult& result) {
    for (size_t k = 0; k < columns.size(); ++k) {
        if (k) w.separator();
        const Column& col = columns[k];
        switch (col.kind_at(row)) {
        case CellKind::Missing:
            break;
        case CellKind::String:
            if (!write_text_cell(w, col, encoded[k], row, result)) return false;
            break;
        case CellKind::Number:
            w.number(col.number(row), comma[k]);
            break;
        case CellKind::Whole:
            w.whole(col.whole(row));
            break;
        case CellKind::Date:
            w.date(col.date(row));
            break;
        }
    }
    w.end_line();
    return true;
}

} // namespace

TableTextResult write_table_text(const FecTable& table, const std::vector<uint8_t>* select,
                                 AtomicFile& out, const TableTextOptions& options) {
    TableTextResult result;
    Writer w(out, options);
    const auto& columns = table.columns();
    std::vector<uint8_t> comma;
    if (!write_header(w, columns, options, comma, result)) return result;
    const std::vector<EncodedTexts> encoded = encoded_dictionaries(w, columns);
    const size_t rows = table.rows();
    for (size_t row = 0; row < rows; ++row) {
        if (options.progress && row % 256 == 0 && options.progress->should_stop(row)) {
            // The file is left unfinished, and its caller never commits it.
            interrupted(result);
            return result;
        }
        if (select && !(*select)[row]) continue;
        if (!write_line(w, columns, encoded, comma, row, result)) return result;
    }
    if (!w.flush()) {
        result.ok = false;
        std::string reason;
        out.close(reason);
        result.error = reason.empty() ? "écriture impossible" : reason;
    }
    return result;
}

TableTextResult export_table_text(const FecTable& table, const std::vector<uint8_t>* select,
                                  const std::filesystem::path& path,
                                  const TableTextOptions& options) {
    AtomicFile out(path);
    TableTextResult result;
    if (!out.open(result.error)) {
        result.ok = false;
        return result;
    }
    result = write_table_text(table, select, out, options);
    if (result.ok && !out.commit(result.error)) result.ok = false;
    return result;
}

std::string table_text_failure(const TableTextResult& r, const std::filesystem::path& path) {
    if (r.fault) {
        const EncodingFault& f = *r.fault;
        std::string where = f.row == SIZE_MAX ? "en-tête, colonne " + f.column
                                              : "ligne " + std::to_string(f.row + 2) +
                                                    " du fichier, colonne " + f.column;
        return "Erreur : le fichier " + path.string() +
               " ne peut pas être écrit en ISO-8859-1 : " + where + ", valeur « " + f.value +
               " » (le caractère « " + f.character + " » n'existe pas dans ce codage).";
    }
    return "Erreur : impossible d'écrire le fichier " + path.string() + " : " + r.error + ".";
}

void put_text_field(std::string& out, std::string_view s, char sep) {
    bool plain = true;
    for (char c : s) plain = plain && c != sep && c != '"' && c != '\r' && c != '\n';
    if (plain) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

} // namespace orv
