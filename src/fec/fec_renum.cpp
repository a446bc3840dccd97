#include "fec/fec_renum.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/unicode.h"
#include "engine/value.h"
#include "fec/delimited.h"
#include "fec/fec_loader.h"
#include "fec/sql_cells.h"
#include "fec/table_text.h"

namespace orv {

namespace {

// The code points of Windows-1252 from 0x80 to 0x9F.
constexpr char16_t kCp1252High[32] = {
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

std::string at_line(size_t line, const std::string& name) {
    return " à la ligne " + std::to_string(line) + " du fichier " + name;
}

void put_number(std::string& out, double d) {
    char buf[40];
    if (std::isnan(d)) return;
    out.append(buf, format_number(d, buf));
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
        put_utf8(out, b < 0xA0 ? kCp1252High[b - 0x80] : b);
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
#if defined(__SSE2__)
    const __m128i vsep = _mm_set1_epi8(sep), vquote = _mm_set1_epi8('"'), vlf = _mm_set1_epi8('\n'),
                  vcr = _mm_set1_epi8('\r');
    for (; i + 16 <= n; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        unsigned end = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, vlf), _mm_cmpeq_epi8(b, vcr))));
        unsigned quote = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, vquote)));
        unsigned seps = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, vsep)));
        if (end) {
            const unsigned before = (end & (0u - end)) - 1;
            quote &= before;
            seps &= before;
        }
        if (quote) {
            ends.resize(mark);
            return false;
        }
        for (; seps; seps &= seps - 1)
            ends.push_back(
                static_cast<uint16_t>(i + static_cast<size_t>(__builtin_ctz(seps)) - pos));
        if (end) {
            line_end = i + static_cast<size_t>(__builtin_ctz(end));
            break;
        }
    }
#endif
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
                              at_line(line, name_);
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
        failure_.reason = "guillemet jamais refermé" + at_line(reader_.line(), name_);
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
                    "la ligne n'a pas de champ " + std::string(col) + at_line(f.line[r], name);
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
    static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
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
    const double v = static_cast<double>(digits) / kTens[decimals];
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

double round_half_even_2(double x) {
    if (!std::isfinite(x)) return x;
    char buf[400];
    // The fixed form rounds the double's exact binary value, ties to even, as Python's round.
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
    double r = 0;
    std::from_chars(buf, res.ptr, r);
    return r;
}

namespace {

// Equality of two texts, a date or a journal code mostly: a few bytes compared in place instead
// of a call to memcmp.
bool same_short_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() > 16) return a == b;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The rank of each record's text in the column, in the order of its UTF-8 bytes (which is the
// order of character codes): a file holds few distinct dates and journals, so they are compared
// once each instead of at every step of the sort. `distinct_count` is set to their number.
std::vector<uint32_t> text_ranks(const RenumFile& file, size_t column, uint32_t& distinct_count) {
    std::unordered_map<std::string_view, uint32_t> index;
    std::vector<std::string_view> distinct;
    std::vector<uint32_t> rank(file.records());
    // Neighbouring records mostly share their date and journal: the last text is checked first.
    std::string_view last;
    uint32_t last_rank = 0;
    for (size_t r = 0; r < rank.size(); ++r) {
        const std::string_view f = file.field(r, column);
        if (r && same_short_text(f, last)) {
            rank[r] = last_rank;
            continue;
        }
        auto [it, fresh] = index.try_emplace(f, static_cast<uint32_t>(distinct.size()));
        if (fresh) distinct.push_back(it->first);
        rank[r] = last_rank = it->second;
        last = f;
    }
    std::vector<uint32_t> order(distinct.size());
    for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return distinct[a] < distinct[b]; });
    std::vector<uint32_t> position(distinct.size());
    for (uint32_t k = 0; k < order.size(); ++k) position[order[k]] = k;
    for (uint32_t& x : rank) x = position[x];
    distinct_count = static_cast<uint32_t>(distinct.size());
    return rank;
}

// The records of `order` by the rank of each, equal ranks kept in their order (counting sort).
std::vector<uint32_t> stable_by_rank(const std::vector<uint32_t>& order,
                                     const std::vector<uint32_t>& rank, uint32_t ranks) {
    std::vector<uint32_t> start(size_t(ranks) + 1, 0);
    for (uint32_t r : order) ++start[rank[r] + 1];
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    std::vector<uint32_t> sorted(order.size());
    for (uint32_t r : order) sorted[start[rank[r]]++] = r;
    return sorted;
}

// Step 1: by date text, then journal text, records of equal keys in file order: sorted by
// journal first, then by date, each sort keeping the order of equal keys.
void sort_records(const RenumFile& file, const RenumColumns& cols,
                  std::vector<RenumRecord>& sorted) {
    uint32_t dates = 0, journals = 0;
    const std::vector<uint32_t> date = text_ranks(file, cols.ecriture_date, dates);
    const std::vector<uint32_t> journal = text_ranks(file, cols.journal_code, journals);
    std::vector<uint32_t> order(file.records());
    for (uint32_t r = 0; r < order.size(); ++r) order[r] = r;
    order = stable_by_rank(stable_by_rank(order, journal, journals), date, dates);
    sorted.assign(order.size(), RenumRecord{});
    for (size_t k = 0; k < order.size(); ++k) sorted[k].record = order[k];
}

} // namespace

bool RENUM_FEC_trier_fichier(const std::filesystem::path& path, RenumFile& file, RenumColumns& cols,
                             std::vector<RenumRecord>& sorted, RenumFailure& failure) {
    const std::string name = path.string();
    Value sep = recherche_separateur(path);
    const Text* sep_text = std::get_if<Text>(&sep);
    if (!sep_text) {
        failure.reason = "le fichier " + name + " n'existe pas ou n'est pas un fichier .txt";
        return false;
    }
    if (*sep_text == U"E") {
        failure.reason = "la première ligne du fichier " + name +
                         " n'est pas un en-tête de FEC reconnu (JournalCode, séparateur, "
                         "JournalLib)";
        return false;
    }
    MappedFile mapped;
    std::string reason;
    if (!mapped.open(path, reason)) {
        failure.reason = "lecture impossible du fichier " + name + " (" + reason + ")";
        return false;
    }
    const bool parsed = parse_renum_file(decode_fec_text(mapped.bytes()),
                                         static_cast<char>((*sep_text)[0]), name, file, failure);
    // Whatever was read from a file that changed meanwhile is thrown away, its refusal too.
    if (mapped.changed()) {
        failure.reason = name + " : " + file_changed_while_reading;
        return false;
    }
    if (!parsed || !find_renum_columns(file, name, cols, failure)) return false;
    sort_records(file, cols, sorted);
    return true;
}

bool RENUM_FEC_convertir_champs_en_float(const RenumFile& file, const RenumColumns& cols,
                                         std::vector<RenumRecord>& records, const std::string& name,
                                         RenumFailure& failure) {
    // Read in file order, where the bytes come in sequence; the first unreadable amount in the
    // records' order is the one reported.
    std::vector<double> debit(file.records()), credit(file.records());
    std::vector<uint8_t> unreadable(file.records());
    for (size_t r = 0; r < file.records(); ++r) {
        const bool debit_ok = read_renum_amount(file.field(r, cols.debit), debit[r]);
        const bool credit_ok = read_renum_amount(file.field(r, cols.credit), credit[r]);
        unreadable[r] = static_cast<uint8_t>((debit_ok ? 0 : 1) | (credit_ok ? 0 : 2));
    }
    for (RenumRecord& rec : records) {
        const uint32_t r = rec.record;
        if (unreadable[r]) {
            const bool first = unreadable[r] & 1;
            const std::string_view text = file.field(r, first ? cols.debit : cols.credit);
            failure.reason = "montant " + std::string(first ? "Debit" : "Credit") +
                             " illisible « " + std::string(text) + " »" +
                             at_line(file.line[r], name);
            return false;
        }
        rec.debit = debit[r];
        rec.credit = credit[r];
        rec.solde = rec.debit - rec.credit;
    }
    return true;
}

void RENUM_FEC_calculer_solde_progressif(std::vector<RenumRecord>& records) {
    double running = 0;
    for (RenumRecord& rec : records) {
        running += rec.solde;
        rec.solde_progressif = round_half_even_2(running);
    }
}

void RENUM_FEC_modifier_champs_ecriturenum(std::vector<RenumRecord>& records, int64_t first) {
    int64_t counter = first;
    for (RenumRecord& rec : records) {
        rec.ecriture_num = counter;
        if (rec.solde_progressif == 0) ++counter;
    }
}

namespace {

// One record as written: its fields with the new amounts and number, each followed by the
// separator up to the header's width, then the balance and the running balance.
void put_record(std::string& buf, const RenumFile& file, const RenumColumns& cols,
                const RenumRecord& rec) {
    const char sep = file.separator;
    const size_t r = rec.record;
    auto put_new = [&](size_t c) {
        if (c == cols.debit)
            put_number(buf, rec.debit);
        else if (c == cols.credit)
            put_number(buf, rec.credit);
        else
            buf += std::to_string(rec.ecriture_num);
    };
    size_t replaced[3] = {cols.debit, cols.credit, cols.ecriture_num};
    std::sort(std::begin(replaced), std::end(replaced));
    if (file.plain[r] && replaced[2] < file.count[r]) {
        // The bytes between the replaced fields are copied as they are.
        const std::string_view bytes = file.bytes(r);
        const uint16_t* ends = file.ends.data() + file.first[r];
        size_t from = 0;
        for (size_t c : replaced) {
            const size_t begin = c ? ends[c - 1] + 1u : 0;
            buf.append(bytes.data() + from, begin - from);
            put_new(c);
            from = ends[c];
        }
        buf.append(bytes.data() + from, bytes.size() - from);
        buf.append(file.header.size() - file.count[r] + 1, sep);
    } else {
        for (size_t c = 0; c < file.header.size(); ++c) {
            if (c == cols.debit || c == cols.credit || c == cols.ecriture_num)
                put_new(c);
            else
                put_text_field(buf, file.field(r, c), sep);
            buf += sep;
        }
    }
    put_number(buf, rec.solde);
    buf += sep;
    put_number(buf, rec.solde_progressif);
    buf += "\r\n";
}

} // namespace

bool RENUM_FEC_enregistrer_nouveau_fichier(const std::filesystem::path& out, const RenumFile& file,
                                           const RenumColumns& cols,
                                           const std::vector<RenumRecord>& records,
                                           RenumFailure& failure) {
    AtomicFile target(out);
    std::string reason;
    if (!target.open(reason)) {
        failure.reason = "écriture impossible du fichier " + out.string() + " (" + reason + ")";
        return false;
    }
    const char sep = file.separator;
    std::string buf;
    for (std::string_view h : file.header) {
        put_text_field(buf, h, sep);
        buf += sep;
    }
    buf += "Solde";
    buf += sep;
    buf += "SoldeProgressif\r\n";
    // Each full buffer is written by another thread while the next one is filled: the copy into
    // the system's cache takes about as long as the formatting.
    std::string writing;
    std::future<bool> written;
    auto hand_over = [&] {
        if (written.valid() && !written.get()) return false;
        writing.swap(buf);
        buf.clear();
        written =
            std::async(std::launch::async, [&target, &writing] { return target.write(writing); });
        return true;
    };
    // The records come in sorted order, from all over the text: the bytes of one a few records
    // ahead are asked for while this one is written.
    constexpr size_t kAhead = 8;
    for (size_t k = 0; k < records.size(); ++k) {
        if (k + kAhead < records.size()) {
            const uint32_t ahead = records[k + kAhead].record;
            if (file.plain[ahead]) __builtin_prefetch(file.text.data() + file.start[ahead]);
        }
        put_record(buf, file, cols, records[k]);
        if (buf.size() > (1u << 20) && !hand_over()) break;
    }
    if (written.valid()) written.get();
    if (!target.write(buf) || !target.close(reason) || !target.commit(reason)) {
        failure.reason = "écriture impossible du fichier " + out.string() +
                         (reason.empty() ? std::string() : " (" + reason + ")");
        return false;
    }
    return true;
}

std::filesystem::path renum_output_path(const std::filesystem::path& root, std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return root / "Exports" / ("NouveauEcrNum_" + std::string(base));
}

bool RENUM_FEC_ouvrir_fichier(const std::filesystem::path& root, const std::string& path,
                              RenumFailure& failure) {
    if (path.empty()) {
        failure.reason = "aucun fichier FEC indiqué";
        return false;
    }
    const std::filesystem::path input = root / std::filesystem::path(path);
    RenumFile file;
    RenumColumns cols{};
    std::vector<RenumRecord> records;
    if (!RENUM_FEC_trier_fichier(input, file, cols, records, failure) ||
        !RENUM_FEC_convertir_champs_en_float(file, cols, records, input.string(), failure))
        return false;
    RENUM_FEC_calculer_solde_progressif(records);
    RENUM_FEC_modifier_champs_ecriturenum(records, 1);
    const std::filesystem::path out = renum_output_path(root, path);
    // A backslash would end up inside a file name here: the path was meant for another system.
    if (out.filename().string().find('\\') != std::string::npos) {
        failure.reason = "le chemin " + path +
                         " s'écrit avec des barres obliques inverses ; écrivez-le avec des \"/\"";
        return false;
    }
    return RENUM_FEC_enregistrer_nouveau_fichier(out, file, cols, records, failure);
}

} // namespace orv
