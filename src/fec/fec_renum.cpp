#include "fec/fec_renum.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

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
        // Runs of plain ASCII, the bulk of any FEC, are copied as they are.
        size_t run = i;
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

bool parse_renum_file(std::string text, char separator, const std::string& name, RenumFile& out,
                      RenumFailure& failure) {
    out = RenumFile{};
    out.text = std::move(text);
    out.separator = separator;
    const std::string_view data = out.text;
    DelimitedReader reader(data, separator);
    std::vector<std::string_view> fields;
    // Fields that had quotes to undo live in the reader only until its next record.
    auto keep = [&](std::string_view f) {
        if (f.empty() || (f.data() >= data.data() && f.data() < data.data() + data.size()))
            return f;
        return std::string_view(out.unescaped.emplace_back(f));
    };
    bool first = true;
    // Sized from the bytes (a FEC line is rarely under 100 bytes), so that the field views are not
    // copied again and again as they grow.
    const size_t lines_guess = data.size() / 100 + 16;
    while (reader.next(fields)) {
        if (first) {
            // The header was recognised once trimmed; its names are read trimmed as well.
            for (std::string_view f : fields) out.header.push_back(keep(f));
            if (!out.header.empty()) {
                std::string_view& h = out.header.front();
                while (!h.empty() && (h.front() == ' ' || h.front() == '\t')) h.remove_prefix(1);
                std::string_view& t = out.header.back();
                while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
            }
            first = false;
            out.fields.reserve(lines_guess * out.header.size());
            for (auto* v : {&out.first, &out.count, &out.line}) v->reserve(lines_guess);
            continue;
        }
        if (fields.size() > out.header.size()) {
            failure.reason = "la ligne a " + std::to_string(fields.size()) +
                             " champs, plus que les " + std::to_string(out.header.size()) +
                             " colonnes de l'en-tête," + at_line(reader.line(), name);
            return false;
        }
        out.first.push_back(static_cast<uint32_t>(out.fields.size()));
        out.count.push_back(static_cast<uint32_t>(fields.size()));
        out.line.push_back(static_cast<uint32_t>(reader.line()));
        for (std::string_view f : fields) out.fields.push_back(keep(f));
    }
    if (reader.unclosed_quote()) {
        failure.reason = "guillemet jamais refermé" + at_line(reader.line(), name);
        return false;
    }
    return true;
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

bool read_renum_amount(std::string_view text, double& value) {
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

// The rank of each record's text in the column, in the order of its UTF-8 bytes (which is the
// order of character codes): a file holds few distinct dates and journals, so they are compared
// once each instead of at every step of the sort.
std::vector<uint32_t> text_ranks(const RenumFile& file, size_t column) {
    std::unordered_map<std::string_view, uint32_t> index;
    std::vector<std::string_view> distinct;
    std::vector<uint32_t> rank(file.records());
    for (size_t r = 0; r < rank.size(); ++r) {
        auto [it, fresh] =
            index.try_emplace(file.field(r, column), static_cast<uint32_t>(distinct.size()));
        if (fresh) distinct.push_back(it->first);
        rank[r] = it->second;
    }
    std::vector<uint32_t> order(distinct.size());
    for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return distinct[a] < distinct[b]; });
    std::vector<uint32_t> position(distinct.size());
    for (uint32_t k = 0; k < order.size(); ++k) position[order[k]] = k;
    for (uint32_t& x : rank) x = position[x];
    return rank;
}

// Step 1: by date text, then journal text, records of equal keys in file order.
void sort_records(const RenumFile& file, const RenumColumns& cols,
                  std::vector<RenumRecord>& sorted) {
    const std::vector<uint32_t> date = text_ranks(file, cols.ecriture_date);
    const std::vector<uint32_t> journal = text_ranks(file, cols.journal_code);
    std::vector<uint64_t> key(file.records());
    for (size_t r = 0; r < key.size(); ++r) key[r] = uint64_t(date[r]) << 32 | journal[r];
    std::vector<uint32_t> order(file.records());
    for (uint32_t r = 0; r < order.size(); ++r) order[r] = r;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return key[a] < key[b]; });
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
    for (RenumRecord& rec : records) {
        for (auto [col, at, into] : {std::tuple{"Debit", cols.debit, &rec.debit},
                                     std::tuple{"Credit", cols.credit, &rec.credit}}) {
            std::string_view text = file.field(rec.record, at);
            if (!read_renum_amount(text, *into)) {
                failure.reason = "montant " + std::string(col) + " illisible « " +
                                 std::string(text) + " »" + at_line(file.line[rec.record], name);
                return false;
            }
        }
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
    for (const RenumRecord& rec : records) {
        for (size_t c = 0; c < file.header.size(); ++c) {
            if (c == cols.debit)
                put_number(buf, rec.debit);
            else if (c == cols.credit)
                put_number(buf, rec.credit);
            else if (c == cols.ecriture_num)
                buf += std::to_string(rec.ecriture_num);
            else
                put_text_field(buf, file.field(rec.record, c), sep);
            buf += sep;
        }
        put_number(buf, rec.solde);
        buf += sep;
        put_number(buf, rec.solde_progressif);
        buf += "\r\n";
        if (buf.size() > (1u << 20)) {
            if (!target.write(buf)) break;
            buf.clear();
        }
    }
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
