/*
 * Turns the parallel columns of a loaded FEC into the finished table, one whole column at a time.
 * A first pair of tasks reads the raw columns to work out amounts, VAT rates, date figures and
 * account prefixes. The column builders then run on two threads, and many of them empty the raw
 * column they convert, so nothing may read the raw lines once they have started. Texts are handled
 * per distinct dictionary entry, with rows carrying only codes, and missing cells live in a bit
 * mask beside the values. The small readers and rules for dates, amounts and accounts also serve
 * the loader.
 */
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <unordered_map>

#include "fec/delimited.h"
#include "fec/fec_loader.h"

// The derived columns, computed column by column in tight loops: a million lines take a few
// dozen milliseconds here, where line objects would take seconds.

namespace orv {

namespace {

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
    // `substr` clamps to the length of `s`, so an account shorter than the prefix simply compares
    // unequal: "44" does not match "4457".
    for (std::string_view p : prefixes)
        if (s.substr(0, p.size()) == p) return true;
    return false;
}

// Runs both tasks, the second on a thread of its own, and passes on the first failure (a
// shortage of memory, say) once both are over.
void on_two_threads(std::array<std::function<void()>, 2> tasks) {
    // Written by the second thread and read only after the join, so it needs no lock. When both
    // tasks fail, the failure of `tasks[0]` is the one passed on and this one is dropped.
    std::exception_ptr failure;
    std::thread other([&] {
        // An exception leaving a thread's function would end the program. Carried across instead,
        // it reaches the caller, where `prepare_fec` turns a memory shortage into a refusal
        // message.
        try {
            tasks[1]();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        tasks[0]();
    } catch (...) {
        // The join must come before the rethrow: destroying a thread that is still joinable calls
        // `std::terminate`, and the other task still uses `tasks` and `failure` by reference.
        other.join();
        throw;
    }
    other.join();
    if (failure) std::rethrow_exception(failure);
}

// The mask is allocated at the first bit set, so an empty mask means that no row is marked. Only
// that first call sizes it, hence every call for one mask must give the same `rows`. With 100 rows
// there are two words, and row 70 is bit 6 of word 1.
void set_bit(std::vector<uint64_t>& mask, size_t rows, size_t row) {
    if (mask.empty()) mask.assign((rows + 63) / 64, 0);
    mask[row >> 6] |= uint64_t(1) << (row & 63);
}

Column text_column(const char* name, TextBuild& build) { return latin1_text_column(name, build); }

Column constant_text(const char* name, std::string_view value, size_t rows) {
    Dictionary dict;
    dict.intern(value);
    CodeVector codes;
    codes.resize(rows);
    return Column::of_codes(name, std::move(dict), std::move(codes), {});
}

// A text column whose texts follow from a small key per line (dates, periods, flags); a negative
// or kNoDate key is a missing cell.
template <class Key, class Format>
Column keyed_text(const char* name, const std::vector<Key>& keys, Key missing, Format format) {
    Dictionary dict;
    // Each distinct key is formatted once. A run of equal keys, common with dates, is answered by
    // `last_key` without even a hash lookup.
    std::unordered_map<Key, uint32_t> seen;
    const size_t rows = keys.size();
    std::vector<uint32_t> raw;
    raw.reserve(rows);
    std::vector<uint64_t> mask;
    // Starting from `missing` is sound because missing keys are set aside before the comparison,
    // so the first real key differs from it and goes through the lookup.
    Key last_key = missing;
    uint32_t last_code = 0;
    for (size_t row = 0; row < rows; ++row) {
        Key k = keys[row];
        if (k == missing) {
            set_bit(mask, rows, row);
            // The 0 only holds the place, keeping one code per row; the mask bit is what makes the
            // cell missing.
            raw.push_back(0);
            continue;
        }
        if (k != last_key) {
            auto [it, fresh] = seen.try_emplace(k, 0);
            if (fresh) it->second = dict.intern(format(k));
            last_key = k;
            last_code = it->second;
        }
        raw.push_back(last_code);
    }
    CodeVector codes;
    codes.push_all(raw.data(), rows);
    return Column::of_codes(name, std::move(dict), std::move(codes), std::move(mask));
}

Column number_column(const char* name, std::vector<double> v) {
    std::vector<uint64_t> mask;
    // The mask is built before `v` is moved into the column. Only NaN counts as missing; an
    // infinite value stays a figure.
    for (size_t row = 0; row < v.size(); ++row)
        if (std::isnan(v[row])) set_bit(mask, v.size(), row);
    return Column::of_numbers(name, std::move(v), std::move(mask));
}

Column flag_column(const char* name, const std::vector<uint8_t>& flags) {
    Dictionary dict;
    // The order matters: in an empty dictionary the blank text takes code 0 and "X" code 1, the
    // code set below for a raised flag.
    dict.intern("");
    dict.intern("X");
    CodeVector codes;
    codes.resize(flags.size());
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) codes.set(i, 1);
    return Column::of_codes(name, std::move(dict), std::move(codes), {});
}

} // namespace

// A text column read from the file: the dictionary turns from ISO-8859-1 into UTF-8, codes
// stay the same since the conversion maps distinct texts to distinct texts.
namespace {

// Empties `build` as it goes: its codes and dictionary are gone afterwards, so each source can be
// turned into a column only once.
Column built_text_column(std::string name, TextBuild& build, bool latin1) {
    // The texts are distinct already; only those with accented letters change bytes.
    std::string bytes;
    std::vector<uint64_t> offsets;
    offsets.reserve(build.dict.size() + 1);
    // Text `c` lies between offsets `c` and `c + 1`, which takes one offset more than there are
    // texts: "AB" and "C" give 0, 2, 3. Appending in dictionary order is what lets the row codes
    // stay as they are.
    offsets.push_back(0);
    for (uint32_t c = 0; c < build.dict.size(); ++c) {
        std::string_view s = build.dict.at(c);
        if (!latin1 || is_ascii(s))
            bytes.append(s);
        else
            bytes.append(latin1_to_utf8(s));
        offsets.push_back(bytes.size());
    }
    Dictionary dict = Dictionary::from_parts(std::move(bytes), std::move(offsets));
    const size_t rows = build.codes.size();
    std::vector<uint64_t> mask;
    for (size_t row = 0; row < rows; ++row)
        if (build.codes[row] == kMissingCode) {
            // The missing marker is no index into the dictionary, so it moves to the mask and the
            // code becomes 0 before the codes are packed.
            set_bit(mask, rows, row);
            build.codes[row] = 0;
        }
    CodeVector codes;
    codes.push_all(build.codes.data(), rows);
    // Swapping with an empty vector gives the memory back at once, where `clear` would keep the
    // capacity while the other columns are being built.
    std::vector<uint32_t>().swap(build.codes);
    build.dict = Dictionary();
    return Column::of_codes(std::move(name), std::move(dict), std::move(codes), std::move(mask));
}

} // namespace

Column latin1_text_column(std::string name, TextBuild& build) {
    return built_text_column(std::move(name), build, true);
}

Column utf8_text_column(std::string name, TextBuild& build) {
    return built_text_column(std::move(name), build, false);
}

std::string text_date(int32_t days) {
    int y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", d, m, y);
    return buf;
}

// Accepts exactly eight digits, with no trimming, and refuses impossible dates rather than rolling
// them over. "20240229" reads, since 2024 is a leap year and February's 28 gains one day;
// "20230229" gives nothing.
std::optional<int32_t> read_yyyymmdd(std::string_view s) {
    if (s.size() != 8) return std::nullopt;
    int v[8];
    for (size_t i = 0; i < 8; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v[i] = s[i] - '0';
    }
    int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    unsigned m = static_cast<unsigned>(v[4] * 10 + v[5]);
    unsigned d = static_cast<unsigned>(v[6] * 10 + v[7]);
    if (y < 1 || m < 1 || m > 12 || d < 1) return std::nullopt;
    static constexpr unsigned month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    unsigned last = month_days[m - 1] + (m == 2 && leap);
    if (d > last) return std::nullopt;
    return days_from_civil(y, m, d);
}

std::optional<double> read_amount(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // Each character adds at most one to `buf`, so this limit keeps the copy within its 65 bytes.
    if (s.empty() || s.size() > 64) return std::nullopt;
    char buf[65];
    size_t n = 0;
    size_t i = 0;
    bool negative = false;
    // The sign is kept out of the buffer and applied at the end, because `from_chars` does not
    // accept a leading plus.
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        ++i;
    }
    size_t digits = 0, points = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            buf[n++] = c;
        } else if (c == ',' || c == '.') {
            // Comma and point both stand for the decimal mark, and only one is allowed: "1234,56"
            // reads as 1234.56, while "1.234,56" is refused, so thousands separators do not pass.
            if (++points > 1) return std::nullopt;
            buf[n++] = '.';
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    // The exports write very small and very large amounts with an exponent (1e-05, 1e+17): a
    // file the program wrote must read back with the same figures.
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E') return std::nullopt;
        buf[n++] = 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            if (s[i] == '-') buf[n++] = '-';
            ++i;
        }
        size_t exponent_digits = 0;
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            ++exponent_digits;
            buf[n++] = s[i];
        }
        if (exponent_digits == 0) return std::nullopt;
    }
    double d = 0;
    auto [p, ec] = std::from_chars(buf, buf + n, d);
    // Requires the whole buffer to be consumed, and refuses a figure beyond the range of a double
    // instead of returning an infinity.
    if (ec != std::errc() || p != buf + n) return std::nullopt;
    return negative ? -d : d;
}

// Blanks are trimmed at the ends only, and a lone sign is refused. For an account "40 1", the
// three-character prefix reads as 40 but the four-character one is refused. The sum has no range
// check, so callers must pass short texts; the loader passes at most six characters.
std::optional<int64_t> read_whole_prefix(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

double calcul_champ_mttva(std::string_view compte, double solde) {
    return starts_with_any(compte, {"44562", "44566", "4457", "44586", "44587"}) ? solde : 0.0;
}

double calcul_champ_basetva(std::string_view compte, double solde) {
    // The second list overrides the first: "607000" counts as a base, whereas "603700" and
    // "681000" start with 6 but are left out.
    return starts_with_any(compte, {"6", "7", "20", "21", "23"}) &&
                   !starts_with_any(compte, {"603", "68", "78"})
               ? solde
               : 0.0;
}

bool calcul_datecptasupvalid(int32_t ecriture, int32_t valid) {
    return ecriture != kNoDate && valid != kNoDate && ecriture > valid;
}

bool calcul_datepiecesupcpta(int32_t piece, int32_t ecriture) {
    return piece != kNoDate && ecriture != kNoDate && piece > ecriture;
}

bool calcul_comptatardive(int32_t ecriture, int32_t valid) {
    // Unlike the two flags above, a missing date raises this one.
    if (ecriture == kNoDate || valid == kNoDate) return true;
    int ye, yv;
    unsigned me, de, mv, dv;
    civil_from_days(ecriture, ye, me, de);
    civil_from_days(valid, yv, mv, dv);
    int m = static_cast<int>(mv) - static_cast<int>(me);
    int y = yv - ye;
    // Compares calendar months, not days. An entry of December validated in January gives y = 1
    // and m = 1 - 12 = -11, and -11 + 12 = 1 is still in time; validated in February it gives 2
    // and is late.
    return !((y == 0 && m <= 1) || (y == 1 && m + 12 <= 1));
}

namespace {

// Step 6 and 11: the balance and the VAT figures of each line, NaN where an amount is missing.
struct LineAmounts {
    std::vector<double> solde, mttva, basetva;
};

LineAmounts line_amounts(const RawFec& raw) {
    const size_t rows = raw.rows();
    // The prefix rules run once per distinct account, not once per line. They are probed with a
    // balance of 1.0, so a non-zero answer means that the account matches.
    std::vector<uint8_t> vat_kind(raw.compte_num.dict.size()); // bit 0 VAT, bit 1 base
    for (uint32_t c = 0; c < raw.compte_num.dict.size(); ++c) {
        std::string_view compte = raw.compte_num.dict.at(c);
        vat_kind[c] = (calcul_champ_mttva(compte, 1.0) != 0.0 ? 1 : 0) |
                      (calcul_champ_basetva(compte, 1.0) != 0.0 ? 2 : 0);
    }
    LineAmounts a;
    // Filled by push_back: a zero-filled vector would cost one more pass over fresh memory.
    for (auto* v : {&a.solde, &a.mttva, &a.basetva}) v->reserve(rows);
    for (size_t row = 0; row < rows; ++row) {
        const double s = raw.debit[row] - raw.credit[row]; // NaN when either is missing
        // Needs a real dictionary code on every line; the loader ensures it by refusing a line
        // without an account number.
        const uint8_t k = vat_kind[raw.compte_num.codes[row]];
        a.solde.push_back(s);
        // A missing amount shows as NaN only on accounts of the matching kind; the others get 0.0
        // whatever their balance.
        a.mttva.push_back(k & 1 ? s : 0.0);
        a.basetva.push_back(k & 2 ? s : 0.0);
    }
    return a;
}

// Step 12: the rate of each entry number (one group across journals; no number, no group),
// given to each of its lines.
Column vat_rate_column(const RawFec& raw, const LineAmounts& a) {
    const size_t rows = raw.rows();
    const uint32_t groups = raw.ecriture_num.dict.size();
    // Sums first, then divides, then hands the rate back to the lines. A purchase with 100 on 607
    // and 20 on 44566 gives 20 / 100 = 0.2. A sale has both sums negative, -20 / -100, and the
    // signs cancel to the same rate.
    std::vector<double> vat_sum(groups, 0.0), base_sum(groups, 0.0);
    for (size_t row = 0; row < rows; ++row) {
        const uint32_t g = raw.ecriture_num.codes[row];
        if (g == kMissingCode) continue;
        if (!std::isnan(a.mttva[row])) vat_sum[g] += a.mttva[row];
        if (!std::isnan(a.basetva[row])) base_sum[g] += a.basetva[row];
    }
    std::vector<double> group_rate(groups);
    for (uint32_t g = 0; g < groups; ++g) {
        const double r = vat_sum[g] / base_sum[g]; // 0/0 is NaN, x/0 is ±inf as required
        // Rounded to four decimals: 19.99 / 99.97 is about 0.19996, which becomes 1999.6, then
        // 2000, then 0.2.
        group_rate[g] = std::isfinite(r) ? std::nearbyint(r * 10000.0) / 10000.0 : r;
    }
    std::vector<double> rate;
    rate.reserve(rows);
    std::vector<uint64_t> missing;
    for (size_t row = 0; row < rows; ++row) {
        const uint32_t g = raw.ecriture_num.codes[row];
        // Only a line without an entry number is marked missing here; a NaN from 0/0 is stored as
        // a figure with its bit clear.
        if (g == kMissingCode) set_bit(missing, rows, row);
        rate.push_back(g == kMissingCode ? NAN : group_rate[g]);
    }
    return Column::of_numbers("EcritureTxTVA", std::move(rate), std::move(missing));
}

// Steps 8 and 10: the flags, the weekday and the period of each line, from its dates.
struct DateFigures {
    std::vector<uint8_t> cpta_sup, piece_sup, tardive;
    std::vector<int64_t> weekday;
    // Stays empty when every line has a validation date.
    std::vector<uint64_t> weekday_missing;
    std::vector<int32_t> period, year, month; // -1 without an entry date
};

DateFigures date_figures(const RawFec& raw) {
    const size_t rows = raw.rows();
    DateFigures f;
    for (auto* v : {&f.cpta_sup, &f.piece_sup, &f.tardive}) v->reserve(rows);
    for (auto* v : {&f.period, &f.year, &f.month}) v->reserve(rows);
    f.weekday.reserve(rows);
    for (size_t row = 0; row < rows; ++row) {
        const int32_t ed = raw.ecriture_date[row], vd = raw.valid_date[row];
        f.cpta_sup.push_back(calcul_datecptasupvalid(ed, vd));
        f.piece_sup.push_back(calcul_datepiecesupcpta(raw.piece_date[row], ed));
        f.tardive.push_back(calcul_comptatardive(ed, vd));
        if (vd == kNoDate) set_bit(f.weekday_missing, rows, row);
        f.weekday.push_back(vd == kNoDate ? 0 : weekday_monday0(vd));
        int y = -1;
        unsigned m = 0, d;
        if (ed != kNoDate) civil_from_days(ed, y, m, d);
        // Year and month packed in one number, March 2024 being 202403, which `year_slash_month`
        // splits again into "2024/03".
        f.period.push_back(ed == kNoDate ? -1 : y * 100 + static_cast<int>(m));
        f.year.push_back(ed == kNoDate ? -1 : y);
        f.month.push_back(ed == kNoDate ? -1 : static_cast<int>(m));
    }
    return f;
}

// Step 13: Cpte6 to Cpte1 of each line, from the prefixes read once per distinct account.
std::array<std::vector<int64_t>, 6> account_prefixes(const RawFec& raw) {
    std::array<std::vector<int64_t>, 6> cpte;
    for (auto& v : cpte) v.reserve(raw.rows());
    for (uint32_t code : raw.compte_num.codes) {
        // `prefixes` runs parallel to the account dictionary, longest prefix first: 401000 gives
        // 401000, 40100, 4010, 401, 40, 4. An account shorter than six characters repeats itself,
        // so 401 gives 401 four times, then 40 and 4.
        const auto& p = raw.prefixes[code];
        for (size_t k = 0; k < 6; ++k) cpte[k].push_back(p[k]);
    }
    return cpte;
}

// Step 5's outcome as a column: a missing type becomes the empty text.
Column type_column(const RawFec& raw) {
    CodeVector codes;
    Dictionary dict;
    // Interned first so that the empty text has code 0, the code given to missing types. This
    // shifts the others, hence `remap`: types ACH and VEN, 0 and 1 in `raw.types`, become 1 and 2.
    dict.intern("");
    std::vector<uint32_t> remap(raw.types.size());
    for (uint32_t c = 0; c < raw.types.size(); ++c) remap[c] = dict.intern(raw.types.at(c));
    codes.ensure_width(dict.size());
    codes.reserve(raw.type_codes.size());
    for (uint32_t c : raw.type_codes) codes.push(c == kMissingCode ? 0 : remap[c]);
    return Column::of_codes("TypeJournal", std::move(dict), std::move(codes), {});
}

std::string four_digits(int32_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04d", v);
    return b;
}

std::string two_digits(int32_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

std::string year_slash_month(int32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d/%02d", v / 100, v % 100);
    return b;
}

// Step 14: the columns that name the FEC, the same on every line.
void add_identification(FecTable& t, const FecIdentity& id, size_t rows) {
    t.add_column(constant_text("SIREN_FEC", id.siren, rows));
    t.add_column(constant_text("AAAAMM_FEC", id.period, rows));
    t.add_column(constant_text("Version", id.version, rows));
    t.add_column(constant_text("CodeEntité", id.siren, rows));
    t.add_column(constant_text("Secteur", "", rows));
    t.add_column(constant_text("Périmètre", "", rows));
}

} // namespace

// Step 15: the line layout, column after column; each derived column is built once and the raw
// columns are moved in, so that no line is ever copied. The columns do not depend on one another
// once the amounts, dates and prefixes are known, so two threads build them.
FecTable derive_fec_lines(RawFec& raw, const FecIdentity& id) {
    // Taken now because the builders below drain `raw`, while the identification columns still
    // need the count.
    const size_t rows = raw.rows();
    FecTable t;
    t.set_rows(rows);
    LineAmounts amounts;
    std::optional<Column> rate;
    std::array<std::vector<int64_t>, 6> cpte;
    DateFigures dates;
    // These tasks only read `raw`, so they can share it. Both must be over before the builders
    // start, since those move the amounts out and empty the account and entry number codes read
    // here. The rate follows the amounts in the same task because it sums them.
    on_two_threads({[&] {
                        amounts = line_amounts(raw);
                        rate.emplace(vat_rate_column(raw, amounts));
                    },
                    [&] {
                        dates = date_figures(raw);
                        cpte = account_prefixes(raw);
                    }});

    static const char* cpte_names[6] = {"Cpte6", "Cpte5", "Cpte4", "Cpte3", "Cpte2", "Cpte1"};
    // In the order of the line layout; the identification columns come first.
    std::vector<std::function<Column()>> builds = {
        [&] { return keyed_text("ANNEE", dates.year, -1, four_digits); },
        [&] { return keyed_text("MOIS", dates.month, -1, two_digits); },
        [&] { return text_column("EcritureNum", raw.ecriture_num); },
        [&] { return text_column("JournalCode", raw.journal_code); },
        [&] { return text_column("JournalLib", raw.journal_lib); },
        [&] { return keyed_text("EcritureDateComptable", raw.ecriture_date, kNoDate, text_date); },
        [&] { return text_column("CompteNum", raw.compte_num); },
        [&] { return text_column("CompteLib", raw.compte_lib); },
        [&] { return text_column("CompteAuxNum", raw.comp_aux_num); },
        [&] { return text_column("CompteAuxLib", raw.comp_aux_lib); },
        [&] { return text_column("EcritureLib", raw.ecriture_lib); },
        [&] { return number_column("Débit", std::move(raw.debit)); },
        [&] { return number_column("Crédit", std::move(raw.credit)); },
        [&] { return number_column("Solde", std::move(amounts.solde)); },
        [&] { return text_column("PièceRéf", raw.piece_ref); },
        [&] { return keyed_text("PièceDate", raw.piece_date, kNoDate, text_date); },
        [&] { return keyed_text("ValidDate", raw.valid_date, kNoDate, text_date); },
        [&] { return text_column("EcritureLet", raw.ecriture_let); },
        [&] { return keyed_text("DateLet", raw.date_let, kNoDate, text_date); },
        [&] { return number_column("MtTVA", std::move(amounts.mttva)); },
        [&] { return number_column("BaseTVA", std::move(amounts.basetva)); },
        [&] { return std::move(*rate); },
        [&] { return keyed_text("AAAAMM", dates.period, -1, year_slash_month); },
    };
    // `k` is captured by value because the builders run after the loop has ended. The names follow
    // the order of `account_prefixes`, longest prefix first.
    for (size_t k = 0; k < 6; ++k)
        builds.push_back(
            [&, k] { return Column::of_wholes(cpte_names[k], std::move(cpte[k]), {}); });
    builds.push_back([&] { return type_column(raw); });
    builds.push_back([&] { return flag_column("DateCptaSupValid", dates.cpta_sup); });
    builds.push_back([&] { return flag_column("DatePièceSupCpta", dates.piece_sup); });
    builds.push_back([&] { return flag_column("ComptaTardive", dates.tardive); });
    builds.push_back([&] {
        return Column::of_wholes("NumJourSemValidDate", std::move(dates.weekday),
                                 std::move(dates.weekday_missing));
    });
    // The one optional column: the table has it only when the header named it.
    if (raw.has_code_etabt)
        builds.push_back([&] { return text_column("CodeEtabt", raw.code_etabt); });

    // One slot per builder, sized before the threads start. Each thread writes only the slots it
    // has drawn, so no lock is needed, and the layout does not depend on which column finishes
    // first.
    std::vector<std::optional<Column>> built(builds.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        // `fetch_add` hands each index to a single thread, so no source is consumed twice. If a
        // builder throws, its thread stops, the other goes on with the remaining indexes, and the
        // failure is rethrown before any empty slot can be read below.
        for (size_t k; (k = next.fetch_add(1)) < builds.size();) built[k].emplace(builds[k]());
    };
    on_two_threads({work, work});

    // Columns take the order in which they are added, so the identification goes in before the
    // built ones.
    add_identification(t, id, rows);
    for (std::optional<Column>& c : built) t.add_column(std::move(*c));
    t.shrink();
    return t;
}

} // namespace orv
