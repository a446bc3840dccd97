#include "fec/renum/fec_renum.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <unordered_map>

#include "base/unicode.h"
#include "engine/value.h"
#include "fec/export/table_text.h"
#include "fec/io/delimited.h"
#include "fec/io/separator.h"

namespace orv {

namespace {

void put_number(std::string& out, double d) {
    char buf[40];
    if (std::isnan(d)) return;
    out.append(buf, format_number(d, buf));
}

} // namespace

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
                             renum_place(file.line[r], name);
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
    constexpr size_t prefetch_distance = 8;
    for (size_t k = 0; k < records.size(); ++k) {
        if (k + prefetch_distance < records.size()) {
            const uint32_t ahead = records[k + prefetch_distance].record;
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
