#include "fec/fec_loader.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <malloc.h>
#include <new>
#include <sstream>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#include "base/file_io.h"
#include "base/trace.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "engine/display.h"
#include "engine/text_form.h"
#include "fec/delimited.h"
#include "fec/fec_store.h"
#include "fec/journal_types.h"
#include "fec/processed_file.h"

namespace orv {

namespace {

bool ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim_bytes(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

Text last_component(const Text& path) {
    size_t cut = path.find_last_of(U"/\\");
    return cut == Text::npos ? path : path.substr(cut + 1);
}

// The FEC's columns the loader keeps, in the order of RawFec.
enum Source {
    JournalCode,
    JournalLib,
    EcritureNum,
    EcritureDate,
    CompteNum,
    CompteLib,
    CompAuxNum,
    CompAuxLib,
    PieceRef,
    PieceDate,
    EcritureLib,
    Debit,
    Credit,
    EcritureLet,
    DateLet,
    ValidDate,
    CodeEtabt,
    SourceCount
};
// Below this size, one thread reads faster than two start.
constexpr size_t kParallelBytes = 1 << 20;

constexpr std::string_view source_names[SourceCount] = {
    "JournalCode", "JournalLib",  "EcritureNum", "EcritureDate", "CompteNum",   "CompteLib",
    "CompAuxNum",  "CompAuxLib",  "PieceRef",    "PieceDate",    "EcritureLib", "Debit",
    "Credit",      "EcritureLet", "DateLet",     "ValidDate",    "CodeEtabt"};

Text fail_text(const std::string& utf8) { return from_utf8(utf8); }

std::string shown(std::string_view latin1) { return latin1_to_utf8(latin1); }

template <class T> void gather(std::vector<T>& v, const std::vector<uint32_t>& src) {
    std::vector<T> out;
    out.reserve(src.size());
    for (uint32_t i : src) out.push_back(v[i]);
    v.swap(out);
}

// Step 5: a line takes the type of every listing of its journal, repeated once per listing.
void join_journal_types(RawFec& raw, const JournalTypes& types) {
    const Dictionary& codes = raw.journal_code.dict;
    std::vector<std::vector<uint32_t>> matches(codes.size() + 1);
    auto lookup = [&](std::string_view utf8_code) {
        std::vector<uint32_t> found;
        auto it = types.find(std::string(utf8_code));
        if (it != types.end())
            for (const std::string& t : it->second)
                found.push_back(t.empty() ? kMissingCode : raw.types.intern(t));
        return found;
    };
    bool repeats = false;
    for (uint32_t c = 0; c < codes.size(); ++c) {
        matches[c] = lookup(latin1_to_utf8(codes.at(c)));
        repeats |= matches[c].size() > 1;
    }
    matches[codes.size()] = lookup(""); // lines without a journal code
    repeats |= matches[codes.size()].size() > 1;
    auto match_of = [&](size_t row) -> const std::vector<uint32_t>& {
        uint32_t c = raw.journal_code.codes[row];
        return matches[c == kMissingCode ? codes.size() : c];
    };
    const size_t rows = raw.rows();
    raw.type_codes.clear();
    if (!repeats) {
        raw.type_codes.reserve(rows);
        for (size_t row = 0; row < rows; ++row) {
            const auto& m = match_of(row);
            raw.type_codes.push_back(m.empty() ? kMissingCode : m[0]);
        }
        return;
    }
    std::vector<uint32_t> src;
    src.reserve(rows);
    for (size_t row = 0; row < rows; ++row) {
        const auto& m = match_of(row);
        if (m.empty()) {
            src.push_back(static_cast<uint32_t>(row));
            raw.type_codes.push_back(kMissingCode);
        }
        for (uint32_t t : m) {
            src.push_back(static_cast<uint32_t>(row));
            raw.type_codes.push_back(t);
        }
    }
    for (TextBuild* t : {&raw.journal_code, &raw.journal_lib, &raw.ecriture_num, &raw.compte_num,
                         &raw.compte_lib, &raw.comp_aux_num, &raw.comp_aux_lib, &raw.piece_ref,
                         &raw.ecriture_lib, &raw.ecriture_let, &raw.code_etabt})
        if (!t->codes.empty()) gather(t->codes, src);
    for (auto* d : {&raw.ecriture_date, &raw.piece_date, &raw.valid_date, &raw.date_let})
        gather(*d, src);
    gather(raw.debit, src);
    gather(raw.credit, src);
}

// What one reading thread leaves: its lines, or the first refusal it met.
struct Half {
    RawFec raw;
    FecAnomalies anomalies;
    Text error;
    bool unclosed_quote = false;
};

std::vector<TextBuild*> text_builds(RawFec& raw) {
    return {&raw.journal_code, &raw.journal_lib,  &raw.ecriture_num, &raw.compte_num,
            &raw.compte_lib,   &raw.comp_aux_num, &raw.comp_aux_lib, &raw.piece_ref,
            &raw.ecriture_lib, &raw.ecriture_let};
}

// Room for the lines a range of that size holds, so that the columns do not grow on the way.
void reserve_lines(RawFec& raw, size_t guess) {
    for (TextBuild* t : text_builds(raw)) t->codes.reserve(guess);
    for (auto* d : {&raw.ecriture_date, &raw.piece_date, &raw.valid_date, &raw.date_let})
        d->reserve(guess);
    raw.debit.reserve(guess);
    raw.credit.reserve(guess);
}

// After a sample of lines, each dictionary's index is sized for the whole range.
void size_dictionaries(RawFec& raw, double scale) {
    for (TextBuild* t : text_builds(raw))
        if (t->dict.size() > 256) t->dict.reserve(static_cast<size_t>(t->dict.size() * scale));
}

// One record's fields by the FEC column they hold; a column the record stops before is empty.
struct LineFields {
    const std::vector<std::string_view>& fields;
    const int* where;
    std::string_view operator()(Source s) const {
        const size_t k = static_cast<size_t>(where[s]);
        return k < fields.size() ? fields[k] : std::string_view();
    }
};

// Step 4 for one line: every field into its column, the first refusal into `error`.
class LineParser {
  public:
    LineParser(RawFec& raw, FecAnomalies& anomalies, const DelimitedReader& reader,
               const std::string& prefix)
        : raw_(raw), anomalies_(anomalies), reader_(reader), prefix_(prefix) {}

    bool push(const LineFields& f, Text& error) {
        push_texts(f);
        if (!push_account(f(CompteNum), error) || !push_dates(f, error)) return false;
        raw_.debit.push_back(amount(f, Debit));
        raw_.credit.push_back(amount(f, Credit));
        note_cut_short(f);
        return true;
    }

  private:
    double amount(const LineFields& f, Source s) {
        std::string_view v = f(s);
        auto d = read_amount(v);
        if (d) return *d;
        if (!v.empty()) note(s, v, "manquant");
        return NAN;
    }

    // A date that does not read and is left missing.
    int32_t lenient_date(const LineFields& f, Source s, std::string_view v) {
        auto d = read_yyyymmdd(v);
        if (d) return *d;
        if (!v.empty()) note(s, f(s), "manquant");
        return kNoDate;
    }

    void note(Source s, std::string_view value, const char* kept) {
        anomalies_.add({reader_.line(), std::string(source_names[s]), shown(value), kept});
    }

    // The cells of the columns the line stops before, padded as missing.
    void note_cut_short(const LineFields& f) {
        for (int s = 0; s < SourceCount; ++s)
            if (f.where[s] >= 0 && static_cast<size_t>(f.where[s]) >= f.fields.size())
                anomalies_.add({reader_.line(), std::string(source_names[s]), "",
                                "manquant (ligne trop courte)"});
    }

    void push_texts(const LineFields& f) {
        raw_.journal_code.push(f(JournalCode));
        raw_.journal_lib.push(f(JournalLib));
        raw_.ecriture_num.push(f(EcritureNum));
        raw_.compte_lib.push(f(CompteLib));
        raw_.comp_aux_num.push(f(CompAuxNum));
        raw_.comp_aux_lib.push(f(CompAuxLib));
        raw_.piece_ref.push(f(PieceRef));
        raw_.ecriture_lib.push(f(EcritureLib));
        raw_.ecriture_let.push(f(EcritureLet));
        if (raw_.has_code_etabt) raw_.code_etabt.push(f(CodeEtabt));
    }

    // The account, and its six prefixes the first time it is met (step 13 reads them).
    bool push_account(std::string_view compte, Text& error) {
        if (compte.empty()) {
            error = fail_text(prefix_ + ", ligne " + std::to_string(reader_.line()) +
                              ", colonne CompteNum : numéro de compte absent.");
            return false;
        }
        raw_.compte_num.push(compte);
        if (raw_.compte_num.dict.size() <= checked_accounts_) return true;
        std::array<int64_t, 6> p{};
        for (size_t k = 6; k >= 1; --k) {
            std::string_view head = compte.substr(0, k);
            auto v = read_whole_prefix(head);
            if (!v) {
                error =
                    bad_cell("CompteNum", compte,
                             ": ses " + std::to_string(head.size()) + " premiers caractères « " +
                                 shown(head) + " » ne forment pas un nombre entier.");
                return false;
            }
            p[6 - k] = *v;
        }
        raw_.prefixes.push_back(p);
        checked_accounts_ = raw_.compte_num.dict.size();
        return true;
    }

    // Step 7: an entry or lettering date that is not a date stops the load; the other two are
    // missing then.
    bool push_dates(const LineFields& f, Text& error) {
        std::string_view ed = f(EcritureDate);
        auto e = ed.empty() ? std::optional<int32_t>(kNoDate) : read_yyyymmdd(ed);
        if (!e) {
            error = bad_cell("EcritureDate", ed, "n'est pas une date AAAAMMJJ valide.");
            return false;
        }
        raw_.ecriture_date.push_back(*e);
        raw_.piece_date.push_back(lenient_date(f, PieceDate, f(PieceDate)));
        raw_.valid_date.push_back(lenient_date(f, ValidDate, trim_bytes(f(ValidDate))));
        std::string_view dl = trim_bytes(f(DateLet));
        auto l = dl.empty() ? std::optional<int32_t>(kNoDate) : read_yyyymmdd(dl);
        if (!l) {
            error = bad_cell("DateLet", f(DateLet), "n'est pas une date AAAAMMJJ valide.");
            return false;
        }
        raw_.date_let.push_back(*l);
        return true;
    }

    Text bad_cell(const char* column, std::string_view value, const std::string& why) const {
        return fail_text(prefix_ + ", ligne " + std::to_string(reader_.line()) + ", colonne " +
                         column + " : « " + shown(value) + " » " + why);
    }

    RawFec& raw_;
    FecAnomalies& anomalies_;
    const DelimitedReader& reader_;
    const std::string& prefix_;
    size_t checked_accounts_ = 0;
};

// The records between two offsets of the data, into `half`; the first failure stops it.
// `progress` is given to the calling thread's range only: the person is asked from that thread.
void parse_range(std::string_view data, size_t begin, size_t end, size_t first_line, char separator,
                 const int* where, size_t width, const std::string& prefix, Half& half,
                 Progress* progress = nullptr) {
    RawFec& raw = half.raw;
    raw.has_code_etabt = where[CodeEtabt] >= 0;
    reserve_lines(raw, (end - begin) / 96 + 16);
    DelimitedReader reader(data.substr(0, end), separator);
    reader.skip_to(begin, first_line);
    LineParser parser(raw, half.anomalies, reader, prefix);
    std::vector<std::string_view> fields;
    for (size_t seen = 1; reader.next(fields); ++seen) {
        if (seen == 4096)
            size_dictionaries(raw, static_cast<double>(end - begin) /
                                       static_cast<double>(reader.position() - begin));
        if (progress && seen % 1024 == 0 && progress->should_stop(reader.position() - begin)) {
            half.error = Text(interruption_message);
            return;
        }
        if (fields.size() > width) {
            half.error = fail_text(prefix + ", ligne " + std::to_string(reader.line()) + " : " +
                                   std::to_string(fields.size()) +
                                   " champs alors que la ligne d'en-tête n'en compte que " +
                                   std::to_string(width) + ".");
            return;
        }
        if (!parser.push(LineFields{fields, where}, half.error)) return;
    }
    if (reader.unclosed_quote()) {
        half.unclosed_quote = true;
        half.error = fail_text(prefix + ", ligne " + std::to_string(reader.line()) +
                               " : un champ ouvert par un guillemet n'est jamais refermé.");
    }
}

// Line ends (LF, CR LF or a lone CR), counted as the reader counts them.
size_t count_line_ends(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))) ++n;
    return n;
}

// Appends the lines of `b` to `a`, translating b's codes into a's dictionaries.
void append_half(RawFec& a, RawFec& b) {
    auto merge = [](TextBuild& x, TextBuild& y) {
        std::vector<uint32_t> remap(y.dict.size());
        // Sized once for both halves: growing the index text by text would rehash it again and
        // again.
        x.dict.reserve(x.dict.size() + y.dict.size());
        for (uint32_t c = 0; c < y.dict.size(); ++c) remap[c] = x.dict.intern(y.dict.at(c));
        x.codes.reserve(x.codes.size() + y.codes.size());
        for (uint32_t c : y.codes) x.codes.push_back(c == kMissingCode ? c : remap[c]);
        std::vector<uint32_t>().swap(y.codes);
        return remap;
    };
    for (auto [x, y] :
         {std::pair{&a.journal_code, &b.journal_code}, std::pair{&a.journal_lib, &b.journal_lib},
          std::pair{&a.ecriture_num, &b.ecriture_num}, std::pair{&a.compte_lib, &b.compte_lib},
          std::pair{&a.comp_aux_num, &b.comp_aux_num}, std::pair{&a.comp_aux_lib, &b.comp_aux_lib},
          std::pair{&a.piece_ref, &b.piece_ref}, std::pair{&a.ecriture_lib, &b.ecriture_lib},
          std::pair{&a.ecriture_let, &b.ecriture_let}, std::pair{&a.code_etabt, &b.code_etabt}})
        merge(*x, *y);
    const uint32_t known = a.compte_num.dict.size();
    std::vector<uint32_t> remap = merge(a.compte_num, b.compte_num);
    for (uint32_t c = 0; c < remap.size(); ++c)
        if (remap[c] >= known && remap[c] == a.prefixes.size()) a.prefixes.push_back(b.prefixes[c]);
    auto join = [](auto& x, auto& y) { x.insert(x.end(), y.begin(), y.end()); };
    join(a.ecriture_date, b.ecriture_date);
    join(a.piece_date, b.piece_date);
    join(a.valid_date, b.valid_date);
    join(a.date_let, b.date_let);
    join(a.debit, b.debit);
    join(a.credit, b.credit);
}

} // namespace

bool test_valdite_nom_FEC(std::u32string_view name) {
    if (name.size() != 24) return false;
    for (size_t i = 0; i < 9; ++i)
        if (!ascii_digit(name[i])) return false;
    if (name.substr(9, 3) != U"FEC") return false;
    for (size_t i = 12; i < 20; ++i)
        if (!ascii_digit(name[i])) return false;
    std::u32string_view ext = name.substr(20);
    return ext == U".txt" || ext == U".TXT";
}

Value recherche_separateur(const std::filesystem::path& path) {
    std::error_code ec;
    std::string name = path.filename().string();
    std::string ext = name.size() >= 4 ? name.substr(name.size() - 4) : "";
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!std::filesystem::is_regular_file(path, ec) || ext != ".txt") return NoValue{};
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return Text(U"E");
    std::string_view head = trim_bytes(line);
    if (size_t cr = head.find('\r'); cr != std::string_view::npos)
        head = trim_bytes(head.substr(0, cr));
    if (head.rfind("JournalCode\tJournalLib", 0) == 0) return Text(U"\t");
    if (head.rfind("JournalCode|JournalLib", 0) == 0) return Text(U"|");
    return Text(U"E");
}

namespace {

// Steps 1 to 3: the name, then the header's separator; the refusal's message otherwise.
std::optional<char> recognised_separator(const std::filesystem::path& file, const Text& path,
                                         const Text& name, Text& error) {
    if (path.empty()) {
        error = U"Erreur : Aucun FEC sélectionné";
        return std::nullopt;
    }
    if (!test_valdite_nom_FEC(name)) {
        error = U"Erreur : Nom de FEC " + name +
                U" non conforme. Le FEC doit être nommé sous la forme 999999999FECAAAAMM.TXT.";
        return std::nullopt;
    }
    Value sep = recherche_separateur(file);
    const Text* sep_text = std::get_if<Text>(&sep);
    if (!sep_text || *sep_text == U"E") {
        error = U"Erreur : FEC non reconnu.";
        return std::nullopt;
    }
    return static_cast<char>((*sep_text)[0]);
}

// Where each FEC column sits in the header, and how many fields the header has.
struct Header {
    int where[SourceCount];
    size_t width = 0;
    size_t body = 0; // offset of the second line
};

std::optional<Header> read_header(std::string_view data, char separator, const std::string& prefix,
                                  Text& error) {
    Header h;
    // Only the start of the header is trimmed: a separator that ends every line, header
    // included, is one more (unnamed) column, not a line with a field too many.
    std::string_view line = first_line(data, h.body);
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    std::vector<std::string_view> fields;
    DelimitedReader reader(line, separator);
    reader.next(fields);
    h.width = fields.size();
    for (int s = 0; s < SourceCount; ++s) h.where[s] = -1;
    for (size_t k = 0; k < fields.size(); ++k)
        for (int s = 0; s < SourceCount; ++s)
            if (h.where[s] < 0 && fields[k] == source_names[s]) h.where[s] = static_cast<int>(k);
    for (int s = 0; s < CodeEtabt; ++s)
        if (h.where[s] < 0) {
            error = fail_text(prefix + " : la colonne obligatoire " + std::string(source_names[s]) +
                              " manque dans la ligne d'en-tête.");
            return std::nullopt;
        }
    return h;
}

// A file without any double quote can be cut at a line end and read in two halves at once; the
// offset of the second half, or the end of the data.
size_t second_half(std::string_view data, size_t body) {
    if (data.size() - body < kParallelBytes || data.find('"', body) != std::string_view::npos)
        return data.size();
    size_t cut = data.find_first_of("\r\n", (body + data.size()) / 2);
    if (cut == std::string_view::npos) return data.size();
    if (data[cut] == '\r' && cut + 1 < data.size() && data[cut + 1] == '\n') return cut + 2;
    return cut + 1;
}

// Step 4: every line of the file, read by two threads when it can be cut.
Half read_lines(std::string_view data, const Header& h, char separator, const std::string& prefix,
                Progress* progress) {
    Half first, second;
    const size_t cut = second_half(data, h.body);
    std::optional<ProgressStep> step;
    if (progress) {
        step.emplace(*progress, U"Lecture du fichier", cut - h.body);
        if (step->check_now()) {
            first.error = Text(interruption_message);
            return first;
        }
    }
    if (cut == data.size()) {
        parse_range(data, h.body, data.size(), 2, separator, h.where, h.width, prefix, first,
                    progress);
        return first;
    }
    const size_t second_line = 2 + count_line_ends(data.substr(h.body, cut - h.body));
    std::thread other([&] {
        try {
            parse_range(data, cut, data.size(), second_line, separator, h.where, h.width, prefix,
                        second);
        } catch (const std::bad_alloc&) {
            second.error = fail_text(prefix + " : mémoire insuffisante pour le charger.");
        } catch (const std::length_error&) {
            second.error = fail_text(prefix + " : trop de textes différents.");
        }
    });
    try {
        parse_range(data, h.body, cut, 2, separator, h.where, h.width, prefix, first, progress);
    } catch (...) {
        other.join();
        throw;
    }
    other.join();
    if (first.unclosed_quote) {
        first = Half();
        parse_range(data, h.body, data.size(), 2, separator, h.where, h.width, prefix, first,
                    progress);
        return first;
    }
    if (first.error.empty() && !second.error.empty()) first.error = std::move(second.error);
    if (first.error.empty()) {
        append_half(first.raw, second.raw);
        first.anomalies.count += second.anomalies.count;
        for (FecAnomaly& a : second.anomalies.listed)
            if (first.anomalies.listed.size() < FecAnomalies::kMaxListed)
                first.anomalies.listed.push_back(std::move(a));
    }
    return first;
}

// Step 14's texts: from the file name, and the version without its double quotes at both ends.
FecIdentity fec_identity(const std::string& fname, const Value& version) {
    FecIdentity id;
    id.file_name = fname;
    id.siren = fname.substr(0, 9);
    id.period = fname.substr(12, 6);
    trace("vvv:" + text_form_utf8(version));
    Text v = text_form(version);
    size_t b = v.find_first_not_of(U'"');
    if (b == Text::npos)
        v.clear();
    else
        v = v.substr(b, v.find_last_not_of(U'"') + 1 - b);
    id.version = to_utf8(v);
    return id;
}

// A load builds a few hundred megabytes out of large temporaries. Handing each one back to the
// system, as the allocator does by default for large blocks, makes the next one fault in fresh
// zeroed pages again; kept in the heap, they are reused as they are. The heap is grown once up
// front and the system asked for huge pages on it, so that the tens of thousands of page faults
// of a load become a few hundred. `release_load_memory` gives the free part back afterwards.
#if defined(__SANITIZE_ADDRESS__)
#define ORV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_ADDRESS_SANITIZER 1
#endif
#endif

void prepare_heap_for_load() {
#ifdef ORV_ADDRESS_SANITIZER
    // The sanitizer's allocator ignores these settings, and would only fill the blocks.
    return;
#endif
    constexpr size_t kBlock = size_t(16) << 20, kHeap = size_t(512) << 20;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);
    std::vector<void*> blocks;
    blocks.reserve(kHeap / kBlock);
    for (size_t got = 0; got < kHeap; got += kBlock)
        if (void* b = std::malloc(kBlock)) blocks.push_back(b);
    const uintptr_t top = reinterpret_cast<uintptr_t>(sbrk(0));
    for (void* b : blocks) std::free(b);
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const uintptr_t begin = (top - blocks.size() * kBlock + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = top & ~(kHuge - 1);
    if (!blocks.empty() && end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void release_load_memory() { malloc_trim(0); }

// The list beside the processed file, and the words the success message gains; an earlier list
// goes when this load has none.
Text write_anomalies(const Workspace& ws, const FecAnomalies& anomalies, const std::string& name) {
    const std::filesystem::path path = anomalies_file_path(name);
    if (anomalies.count == 0) {
        std::error_code ec;
        std::filesystem::remove(ws.at(path), ec);
        return {};
    }
    const Text n = from_ascii(std::to_string(anomalies.count));
    if (auto failure = write_file_atomically(ws.at(path), anomalies_text(anomalies)))
        return U" (" + n + U" anomalies : leur liste n'a pas pu être écrite dans " +
               from_utf8(path.string()) + U" : " + *failure + U")";
    return U" (" + n + U" anomalies : voir " + from_utf8(path.string()) + U")";
}

} // namespace

std::filesystem::path anomalies_file_path(const std::string& fec_name) {
    std::filesystem::path processed = processed_file_path(fec_name);
    std::string name = processed.filename().string();
    if (size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    return processed.parent_path() / std::filesystem::path(name + " anomalies.txt");
}

std::string anomalies_text(const FecAnomalies& anomalies) {
    std::string out = "Ligne;Colonne;Valeur lue;Valeur retenue\n";
    for (const FecAnomaly& a : anomalies.listed) {
        std::string read = a.read;
        // The value goes between double quotes, doubled inside, as the exports write texts.
        for (size_t at = read.find('"'); at != std::string::npos; at = read.find('"', at + 2))
            read.insert(at, 1, '"');
        out += std::to_string(a.line) + ";" + a.column + ";\"" + read + "\";" + a.kept + "\n";
    }
    if (anomalies.count > anomalies.listed.size())
        out += "... et " + std::to_string(anomalies.count - anomalies.listed.size()) +
               " autres anomalies non listées\n";
    return out;
}

PrepareOutcome prepare_fec(const Workspace& ws, const Text& path, const Value& version,
                           const std::filesystem::path& journal_types, Progress* progress) {
    PrepareOutcome out;
    const Text name = last_component(path);
    const std::filesystem::path file = ws.at(std::filesystem::path(to_utf8(path)));
    std::optional<char> separator = recognised_separator(file, path, name, out.error);
    if (!separator) return out;
    const std::string fname = to_utf8(name);
    const std::string prefix = "Erreur : FEC " + fname;
    MappedFile mapped;
    std::string reason;
    if (!mapped.open(file, reason)) {
        out.error = U"Erreur : FEC non reconnu.";
        return out;
    }
    std::optional<Header> header = read_header(mapped.bytes(), *separator, prefix, out.error);
    if (!header) return out;
    prepare_heap_for_load();
    try {
        Half lines = read_lines(mapped.bytes(), *header, *separator, prefix, progress);
        if (!lines.error.empty()) {
            out.error = std::move(lines.error);
            return out;
        }
        FecIdentity id = fec_identity(fname, version);
        trace("fichier lu");
        JournalTypes types;
        bool present = false;
        if (auto f = read_journal_types(journal_types, id.siren, types, present)) {
            out.error = *f;
            return out;
        }
        join_journal_types(lines.raw, types);
        std::optional<ProgressStep> step;
        if (progress) {
            step.emplace(*progress, U"Colonnes calculées");
            if (step->check_now()) {
                out.error = Text(interruption_message);
                return out;
            }
        }
        PreparedFec prepared;
        prepared.anomalies = std::move(lines.anomalies);
        prepared.separator = *separator;
        prepared.lines = derive_fec_lines(lines.raw, id);
        prepared.id = std::move(id);
        out.fec = std::move(prepared);
    } catch (const std::bad_alloc&) {
        out.error = fail_text(prefix + " : mémoire insuffisante pour le charger.");
    } catch (const std::length_error&) {
        out.error = fail_text(prefix + " : trop de textes différents pour le charger.");
    }
    return out;
}

CallResult fec_charger(FecState& state, Context& ctx, const Text& path, const Value& version) {
    // Whatever the outcome, the temporaries' memory goes back to the system at the end.
    struct Release {
        ~Release() { release_load_memory(); }
    } release;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count()) +
               " ms";
    };
    const Workspace& ws = ctx.workspace;
    Progress& progress = ctx.state.progress;
    PrepareOutcome p =
        prepare_fec(ws, path, version, ws.at(data_file(NomFichier_FEC_JOURNAUX)), &progress);
    if (!p.fec) return {std::move(p.error), true};
    trace("fec terminé (" + elapsed() + ")");
    PreparedFec& fec = *p.fec;
    if (auto failure = write_fec_outputs(ws, fec.lines, fec.id.file_name, fec.separator, &progress))
        return {from_utf8(*failure), true};
    // The last moment to stop: past this point the lines join the table.
    if (progress.check_now()) return {Text(interruption_message), true};

    trace("fichiers écrits (" + elapsed() + ")");
    const Text anomalies = write_anomalies(ws, fec.anomalies, fec.id.file_name);
    FecTable& table = multifec_of(state);
    const size_t added = fec.lines.rows();
    char id[32];
    std::snprintf(id, sizeof id, "%p", static_cast<void*>(&table));
    trace(std::string("Avant chargement : ") + id + " " + std::to_string(table.rows()));
    try {
        table.append(std::move(fec.lines));
    } catch (const std::exception&) {
        return {fail_text("Erreur : FEC " + fec.id.file_name +
                          " : mémoire insuffisante pour l'ajouter à MULTIFEC, rien n'a été "
                          "ajouté."),
                true};
    }
    trace(std::string("Après chargement : ") + id + " " + std::to_string(table.rows()));
    show_info(ctx, U"FEC importé avec succès (" + from_ascii(std::to_string(added)) +
                       U" lignes ajoutées à MULTIFEC)." + anomalies);
    return {Text(), false};
}

} // namespace orv
