#include <array>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "fec/io/delimited.h"
#include "fec/load/fec_loader.h"
#include "fec/load/loader_internals.h"

// The derived columns, computed column by column in tight loops: a million lines take a few
// dozen milliseconds here, where line objects would take seconds.

namespace orv {

namespace {

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
    for (std::string_view p : prefixes)
        if (s.substr(0, p.size()) == p) return true;
    return false;
}

} // namespace

void on_two_threads(const std::vector<std::function<void()>>& tasks) { on_two_threads(tasks, {}); }

void on_two_threads(const std::vector<std::function<void()>>& tasks,
                    const std::vector<std::vector<size_t>>& after) {
    for (size_t k = 0; k < after.size(); ++k)
        for ([[maybe_unused]] size_t a : after[k]) ORV_ASSERT(a < k);
    enum State : uint8_t { Waiting, Running, Done };
    std::vector<State> state(tasks.size(), Waiting);
    std::mutex m;
    std::condition_variable changed;
    std::exception_ptr failure;
    // Since a task waits only for earlier ones, the first task waiting is ready whenever none
    // runs: the two threads never both wait.
    auto ready = [&](size_t k) {
        if (k < after.size())
            for (size_t a : after[k])
                if (state[a] != Done) return false;
        return true;
    };
    auto work = [&] {
        std::unique_lock lock(m);
        for (;;) {
            if (failure) return;
            size_t k = 0;
            bool waiting = false;
            for (; k < tasks.size(); ++k)
                if (state[k] == Waiting) {
                    waiting = true;
                    if (ready(k)) break;
                }
            if (!waiting) return;
            if (k == tasks.size()) {
                changed.wait(lock);
                continue;
            }
            state[k] = Running;
            lock.unlock();
            try {
                tasks[k]();
            } catch (...) {
                lock.lock();
                if (!failure) failure = std::current_exception();
                changed.notify_all();
                return;
            }
            lock.lock();
            state[k] = Done;
            changed.notify_all();
        }
    };
    std::thread other(work);
    work();
    other.join();
    if (failure) std::rethrow_exception(failure);
}

namespace {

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

// A text column whose texts follow from a small key per line (dates, periods, flags), `key(row)`
// giving it; a key equal to `missing` is a missing cell.
template <class KeyOf, class Key, class Format>
Column keyed_text(const char* name, size_t rows, KeyOf key, Key missing, Format format) {
    Dictionary dict;
    std::unordered_map<Key, uint32_t> seen;
    CodeVector codes;
    codes.reserve(rows);
    std::vector<uint64_t> mask;
    Key last_key = missing;
    uint32_t last_code = 0;
    for (size_t row = 0; row < rows; ++row) {
        const Key k = key(row);
        if (k == missing) {
            set_bit(mask, rows, row);
            codes.push(0);
            continue;
        }
        if (k != last_key) {
            auto [it, fresh] = seen.try_emplace(k, 0);
            if (fresh) it->second = dict.intern(format(k));
            last_key = k;
            last_code = it->second;
        }
        codes.push(last_code);
    }
    return Column::of_codes(name, std::move(dict), std::move(codes), std::move(mask));
}

// A text date column; the days are released once read.
Column date_text(const char* name, std::vector<int32_t>& days) {
    const std::vector<int32_t> v = std::move(days);
    return keyed_text(
        name, v.size(), [&](size_t row) { return v[row]; }, no_date, text_date);
}

// NaN marks a missing amount; the amounts are released once packed.
template <class Value> Column number_column(const char* name, size_t rows, Value value) {
    std::vector<uint64_t> mask;
    NumberVector packed = NumberVector::of_each(rows, value);
    for (size_t row = 0; row < rows; ++row)
        if (std::isnan(packed.get(row))) set_bit(mask, rows, row);
    return Column::of_numbers(name, std::move(packed), std::move(mask));
}

template <class Flag> Column flag_column(const char* name, size_t rows, Flag flag) {
    Dictionary dict;
    dict.intern("");
    dict.intern("X");
    CodeVector codes;
    codes.ensure_width(1);
    codes.reserve(rows);
    for (size_t row = 0; row < rows; ++row) codes.push(flag(row) ? 1 : 0);
    return Column::of_codes(name, std::move(dict), std::move(codes), {});
}

} // namespace

// A text column read from the file: the dictionary turns from ISO-8859-1 into UTF-8, codes
// stay the same since the conversion maps distinct texts to distinct texts.
namespace {

Column built_text_column(std::string name, TextBuild& build, bool latin1) {
    // The texts are distinct already; only those with accented letters change bytes, and a
    // dictionary without any (entry numbers, references) is kept as it is.
    const uint32_t texts = build.dict.size();
    Dictionary dict;
    if (!latin1 || is_ascii(build.dict.all_bytes())) {
        dict = std::move(build.dict);
        dict.shrink();
    } else {
        std::string bytes;
        std::vector<uint64_t> offsets;
        offsets.reserve(build.dict.size() + 1);
        offsets.push_back(0);
        for (uint32_t c = 0; c < build.dict.size(); ++c) {
            std::string_view s = build.dict.at(c);
            if (is_ascii(s))
                bytes.append(s);
            else
                bytes.append(latin1_to_utf8(s));
            offsets.push_back(bytes.size());
        }
        dict = Dictionary::from_parts(std::move(bytes), std::move(offsets));
    }
    std::vector<uint64_t> mask;
    CodeVector codes = std::move(build.codes);
    codes.take_missing(mask, texts);
    build.release();
    return Column::of_codes(std::move(name), std::move(dict), std::move(codes), std::move(mask));
}

} // namespace

Column latin1_text_column(std::string name, TextBuild& build) {
    return built_text_column(std::move(name), build, true);
}

Column utf8_text_column(std::string name, TextBuild& build) {
    return built_text_column(std::move(name), build, false);
}

double calcul_champ_mttva(std::string_view compte, double solde) {
    return starts_with_any(compte, {"44562", "44566", "4457", "44586", "44587"}) ? solde : 0.0;
}

double calcul_champ_basetva(std::string_view compte, double solde) {
    return starts_with_any(compte, {"6", "7", "20", "21", "23"}) &&
                   !starts_with_any(compte, {"603", "68", "78"})
               ? solde
               : 0.0;
}

bool calcul_datecptasupvalid(int32_t ecriture, int32_t valid) {
    return ecriture != no_date && valid != no_date && ecriture > valid;
}

bool calcul_datepiecesupcpta(int32_t piece, int32_t ecriture) {
    return piece != no_date && ecriture != no_date && piece > ecriture;
}

bool calcul_comptatardive(int32_t ecriture, int32_t valid) {
    if (ecriture == no_date || valid == no_date) return true;
    int ye, yv;
    unsigned me, de, mv, dv;
    civil_from_days(ecriture, ye, me, de);
    civil_from_days(valid, yv, mv, dv);
    int m = static_cast<int>(mv) - static_cast<int>(me);
    int y = yv - ye;
    return !((y == 0 && m <= 1) || (y == 1 && m + 12 <= 1));
}

namespace {

// Bit 0: the account carries VAT; bit 1: it is a VAT base (step 11), for each CompteNum code.
std::vector<uint8_t> vat_kinds(const RawFec& raw) {
    std::vector<uint8_t> kind(raw.compte_num.dict.size());
    for (uint32_t c = 0; c < raw.compte_num.dict.size(); ++c) {
        std::string_view compte = raw.compte_num.dict.at(c);
        kind[c] = (calcul_champ_mttva(compte, 1.0) != 0.0 ? 1 : 0) |
                  (calcul_champ_basetva(compte, 1.0) != 0.0 ? 2 : 0);
    }
    return kind;
}

// Step 6: the balance of a line, NaN when either amount is missing.
double solde_of(const RawFec& raw, size_t row) { return raw.debit[row] - raw.credit[row]; }

// Step 11: the balance where the account's kind has `bit`, 0 elsewhere.
Column vat_column(const char* name, const RawFec& raw, const NumberVector& solde,
                  const std::vector<uint8_t>& kinds, uint8_t bit) {
    return number_column(name, solde.size(), [&](size_t row) {
        return kinds[raw.compte_num.code(row)] & bit ? solde[row] : 0.0;
    });
}

// Step 12: the rate of each entry number (one group across journals; no number, no group),
// given to each of its lines.
Column vat_rate_column(const RawFec& raw, const NumberVector& solde,
                       const std::vector<uint8_t>& kinds) {
    const size_t rows = solde.size();
    const uint32_t groups = raw.ecriture_num.dict.size();
    std::vector<double> vat_sum(groups, 0.0), base_sum(groups, 0.0);
    for (size_t row = 0; row < rows; ++row) {
        const uint32_t g = raw.ecriture_num.code(row);
        if (g == missing_code) continue;
        const uint8_t k = kinds[raw.compte_num.code(row)];
        const double s = solde[row];
        if (std::isnan(s)) continue;
        if (k & 1) vat_sum[g] += s;
        if (k & 2) base_sum[g] += s;
    }
    std::vector<double> group_rate(groups);
    for (uint32_t g = 0; g < groups; ++g) {
        const double r = vat_sum[g] / base_sum[g]; // 0/0 is NaN, x/0 is ±inf as required
        group_rate[g] = std::isfinite(r) ? std::nearbyint(r * 10000.0) / 10000.0 : r;
    }
    std::vector<uint64_t> missing;
    NumberVector rate = NumberVector::of_each(rows, [&](size_t row) {
        const uint32_t g = raw.ecriture_num.code(row);
        return g == missing_code ? NAN : group_rate[g];
    });
    for (size_t row = 0; row < rows; ++row)
        if (raw.ecriture_num.code(row) == missing_code) set_bit(missing, rows, row);
    return Column::of_numbers("EcritureTxTVA", std::move(rate), std::move(missing));
}

// Step 13: one of Cpte6 to Cpte1 for each line, from the prefixes read once per account.
Column account_prefix(const char* name, const RawFec& raw, size_t k) {
    IntVector v;
    const size_t rows = raw.compte_num.size();
    v.reserve(rows);
    for (size_t row = 0; row < rows; ++row) v.push(raw.prefixes[raw.compte_num.code(row)][k]);
    return Column::of_wholes(name, std::move(v), {});
}

// Step 10: the weekday of the validation date, missing without one.
Column weekday_column(const RawFec& raw) {
    const size_t rows = raw.valid_date.size();
    IntVector v;
    v.reserve(rows);
    std::vector<uint64_t> missing;
    for (size_t row = 0; row < rows; ++row) {
        const int32_t vd = raw.valid_date[row];
        if (vd == no_date) set_bit(missing, rows, row);
        v.push(vd == no_date ? 0 : weekday_monday0(vd));
    }
    return Column::of_wholes("NumJourSemValidDate", std::move(v), std::move(missing));
}

// Step 5's outcome as a column: a missing type becomes the empty text. The codes are released.
Column type_column(RawFec& raw) {
    CodeVector codes;
    Dictionary dict;
    dict.intern("");
    const Dictionary& types = raw.journal_type.dict;
    std::vector<uint32_t> remap(types.size() + 1, 0);
    for (uint32_t c = 0; c < types.size(); ++c) remap[c + 1] = dict.intern(types.at(c));
    codes.ensure_width(dict.size() - 1);
    if (!raw.type_of_journal.empty()) {
        std::vector<uint32_t> of_journal;
        for (uint32_t stored : raw.type_of_journal) of_journal.push_back(remap[stored]);
        const size_t rows = raw.journal_code.size();
        codes.reserve(rows);
        for (size_t row = 0; row < rows; ++row)
            codes.push(of_journal[raw.journal_code.codes.get(row)]);
    } else {
        const size_t rows = raw.journal_type.size();
        codes.reserve(rows);
        for (size_t row = 0; row < rows; ++row) codes.push(remap[raw.journal_type.codes.get(row)]);
    }
    raw.journal_type.release();
    raw.type_of_journal = {};
    return Column::of_codes("TypeJournal", std::move(dict), std::move(codes), {});
}

std::string four_digits(int32_t v) {
    char b[12]; // room for any int32_t, so the formatter never cuts
    std::snprintf(b, sizeof b, "%04d", v);
    return b;
}

std::string two_digits(int32_t v) {
    char b[12];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

std::string year_slash_month(int32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d/%02d", v / 100, v % 100);
    return b;
}

// Step 8: the year and month of an entry date as y * 100 + m, -1 without one.
int32_t period_of(int32_t days) {
    if (days == no_date) return -1;
    int y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    return y * 100 + static_cast<int32_t>(m);
}

// The period of each line's entry date, row by row; consecutive lines mostly share their date,
// so the calendar is worked out once per run of them.
auto entry_period(const RawFec& raw) {
    return [&raw, day = no_date, period = period_of(no_date)](size_t row) mutable {
        if (raw.ecriture_date[row] != day) {
            day = raw.ecriture_date[row];
            period = period_of(day);
        }
        return period;
    };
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

// The line layout's columns after the identification ones, in order.
enum Layout {
    Annee,
    Mois,
    EcritureNum,
    JournalCode,
    JournalLib,
    EcritureDate,
    CompteNum,
    CompteLib,
    CompAuxNum,
    CompAuxLib,
    EcritureLib,
    Debit,
    Credit,
    Solde,
    PieceRef,
    PieceDate,
    ValidDate,
    EcritureLet,
    DateLet,
    MtTva,
    BaseTva,
    TxTva,
    Periode,
    Cpte6,
    Cpte1 = Cpte6 + 5,
    TypeJournal,
    CptaSupValid,
    PieceSupCpta,
    Tardive,
    Weekday,
    CodeEtabt,
    LayoutCount
};

// One column's build, and the builds that must end before it starts: those of the columns it
// reads, and those reading a raw column it releases. A build counts the lines of a column it
// reads, never raw.rows(): the entry dates that counts may be released already.
struct Build {
    Layout at;
    std::function<Column()> make;
    std::vector<Layout> after = {};
};
using Builds = std::vector<Build>;

// A raw column that the amounts' columns read, released once packed.
Column packed_amounts(const char* name, std::vector<double>& amounts) {
    Column c = number_column(name, amounts.size(), [&](size_t r) { return amounts[r]; });
    std::vector<double>().swap(amounts);
    release_load_memory();
    return c;
}

// Columns that copy a raw column no derived one reads, and the amounts: first in line, so that
// the raw columns' memory is released before the derived columns take theirs.
Builds copied_columns(RawFec& raw) {
    const size_t rows = raw.rows();
    Builds b = {
        // The balance first, which the VAT columns read: the 8-byte amounts then go first.
        {Solde,
         [&, rows] {
             return number_column("Solde", rows, [&](size_t r) { return solde_of(raw, r); });
         }},
        {Debit, [&] { return packed_amounts("Débit", raw.debit); }, {Solde}},
        {Credit, [&] { return packed_amounts("Crédit", raw.credit); }, {Solde}},
        // The types first, which are read by journal code.
        {TypeJournal, [&] { return type_column(raw); }},
        {JournalCode, [&] { return text_column("JournalCode", raw.journal_code); }, {TypeJournal}},
        {JournalLib, [&] { return text_column("JournalLib", raw.journal_lib); }},
        {CompteLib, [&] { return text_column("CompteLib", raw.compte_lib); }},
        {CompAuxNum, [&] { return text_column("CompteAuxNum", raw.comp_aux_num); }},
        {CompAuxLib, [&] { return text_column("CompteAuxLib", raw.comp_aux_lib); }},
        {EcritureLib, [&] { return text_column("EcritureLib", raw.ecriture_lib); }},
        {PieceRef, [&] { return text_column("PièceRéf", raw.piece_ref); }},
        {EcritureLet, [&] { return text_column("EcritureLet", raw.ecriture_let); }},
        {DateLet, [&] { return date_text("DateLet", raw.date_let); }},
    };
    if (raw.has_code_etabt)
        b.push_back({CodeEtabt, [&] { return text_column("CodeEtabt", raw.code_etabt); }});
    return b;
}

// Columns computed from the raw ones, which stay as they are, and from the balance.
Builds derived_columns(const RawFec& raw, const std::optional<Column>& solde,
                       const std::vector<uint8_t>& kinds) {
    const size_t rows = raw.rows();
    Builds b = {
        {Annee,
         [&, rows] {
             return keyed_text("ANNEE", rows, entry_period(raw), -1,
                               [](int32_t p) { return four_digits(p / 100); });
         }},
        {Mois,
         [&, rows] {
             return keyed_text("MOIS", rows, entry_period(raw), -1,
                               [](int32_t p) { return two_digits(p % 100); });
         }},
        {Periode,
         [&, rows] { return keyed_text("AAAAMM", rows, entry_period(raw), -1, year_slash_month); }},
        {MtTva, [&] { return vat_column("MtTVA", raw, solde->numbers(), kinds, 1); }, {Solde}},
        {BaseTva, [&] { return vat_column("BaseTVA", raw, solde->numbers(), kinds, 2); }, {Solde}},
        {TxTva, [&] { return vat_rate_column(raw, solde->numbers(), kinds); }, {Solde}},
        {CptaSupValid,
         [&, rows] {
             return flag_column("DateCptaSupValid", rows, [&](size_t r) {
                 return calcul_datecptasupvalid(raw.ecriture_date[r], raw.valid_date[r]);
             });
         }},
        {PieceSupCpta,
         [&, rows] {
             return flag_column("DatePièceSupCpta", rows, [&](size_t r) {
                 return calcul_datepiecesupcpta(raw.piece_date[r], raw.ecriture_date[r]);
             });
         }},
        {Tardive,
         [&, rows] {
             // Consecutive lines mostly share both dates: the calendar is worked out once.
             return flag_column("ComptaTardive", rows,
                                [&, e = no_date, v = no_date,
                                 late = calcul_comptatardive(no_date, no_date)](size_t r) mutable {
                                    if (raw.ecriture_date[r] != e || raw.valid_date[r] != v) {
                                        e = raw.ecriture_date[r];
                                        v = raw.valid_date[r];
                                        late = calcul_comptatardive(e, v);
                                    }
                                    return late;
                                });
         }},
        {Weekday, [&] { return weekday_column(raw); }},
    };
    static const char* cpte_names[6] = {"Cpte6", "Cpte5", "Cpte4", "Cpte3", "Cpte2", "Cpte1"};
    for (size_t k = 0; k < 6; ++k)
        b.push_back({static_cast<Layout>(Cpte6 + k),
                     [&, k] { return account_prefix(cpte_names[k], raw, k); }});
    return b;
}

// The raw columns the derived ones read, copied last, each once its readers are done.
Builds last_columns(RawFec& raw) {
    return {
        {EcritureNum, [&] { return text_column("EcritureNum", raw.ecriture_num); }, {TxTva}},
        {CompteNum,
         [&] { return text_column("CompteNum", raw.compte_num); },
         {MtTva, BaseTva, TxTva, Cpte6, Layout(Cpte6 + 1), Layout(Cpte6 + 2), Layout(Cpte6 + 3),
          Layout(Cpte6 + 4), Cpte1}},
        {EcritureDate,
         [&] { return date_text("EcritureDateComptable", raw.ecriture_date); },
         {Annee, Mois, Periode, CptaSupValid, PieceSupCpta, Tardive}},
        {PieceDate, [&] { return date_text("PièceDate", raw.piece_date); }, {PieceSupCpta}},
        {ValidDate,
         [&] { return date_text("ValidDate", raw.valid_date); },
         {CptaSupValid, Tardive, Weekday}},
    };
}

} // namespace

// Step 15: the line layout; each column is built once, on two threads, and each raw column is
// released as soon as no column left to build reads it, so that the raw and the finished columns
// are never all in memory at once.
FecTable derive_fec_lines(RawFec& raw, const FecIdentity& id) {
    const size_t rows = raw.rows();
    std::vector<std::optional<Column>> built(LayoutCount);
    const std::vector<uint8_t> kinds = vat_kinds(raw);
    Builds builds = copied_columns(raw);
    for (Builds more : {derived_columns(raw, built[Solde], kinds), last_columns(raw)})
        for (Build& b : more) builds.push_back(std::move(b));
    std::vector<std::function<void()>> tasks;
    std::vector<std::vector<size_t>> after(builds.size());
    std::vector<size_t> task_of(LayoutCount);
    for (size_t k = 0; k < builds.size(); ++k) {
        const Build& b = builds[k];
        tasks.push_back([&built, &b] { built[b.at].emplace(b.make()); });
        for (Layout l : b.after) after[k].push_back(task_of[l]);
        task_of[b.at] = k;
    }
    on_two_threads(tasks, after);

    FecTable t;
    t.set_rows(rows);
    add_identification(t, id, rows);
    for (std::optional<Column>& c : built)
        if (c) t.add_column(std::move(*c));
    t.shrink();
    // The raw columns' memory and the columns' growth room, freed on the way, go back before
    // the files are written.
    release_load_memory();
    return t;
}

} // namespace orv
