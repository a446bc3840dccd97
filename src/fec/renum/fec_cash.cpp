/*
 * Reduces the class 53 lines of an entries table to one row per distinct set of nine cells, then
 * gives each row its account's balance at the end of its day. One pass numbers the cells, adds
 * opening lines to a total per account and other lines to their group. Openings are attached after
 * that pass, then the rows are sorted, and the running balance relies on that order. The helpers
 * keep pointers and references into the input table, which must outlive them; output cells are
 * read back from the first line of each group.
 */
#include "fec/renum/fec_cash.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "base/trace.h"

namespace orv {

namespace {

// Stands for a missing cell or one that cannot be numbered; a key holding it is incomplete and its
// line is left out.
constexpr uint32_t unset_code = UINT32_MAX;

// Equal cells get equal numbers: the dictionary code for a column of texts, a number handed out
// on first sight otherwise (dates, mixed columns).
class CellIds {
  public:
    // Dictionary codes identify cells only in an unmixed column of texts; the other columns go
    // through the map.
    explicit CellIds(const Column& c) : c_(c), codes_(!c.mixed() && c.kind() == CellKind::String) {}
    uint32_t operator()(size_t row) {
        if (c_.is_missing(row)) return unset_code;
        if (codes_) return c_.code(row);
        const Cell cell = c_.cell(row);
        // The kind comes first in the key, so a text and a number whose bytes happen to match stay
        // distinct.
        std::string key(1, static_cast<char>(cell.kind));
        switch (cell.kind) {
        case CellKind::String:
            key += cell.text;
            break;
        case CellKind::Number:
            // A NaN counts as missing, so it never forms a group of its own.
            if (std::isnan(cell.number)) return unset_code;
            key.append(reinterpret_cast<const char*>(&cell.number), sizeof cell.number);
            break;
        case CellKind::Whole:
            key.append(reinterpret_cast<const char*>(&cell.whole), sizeof cell.whole);
            break;
        case CellKind::Date:
            key.append(reinterpret_cast<const char*>(&cell.date), sizeof cell.date);
            break;
        default:
            return unset_code;
        }
        // The size is read before the insertion, so new cells get 0, 1, 2 and so on; for a known
        // key the argument is ignored and the earlier number returned.
        return ids_.try_emplace(std::move(key), static_cast<uint32_t>(ids_.size())).first->second;
    }

  private:
    const Column& c_;
    bool codes_;
    std::unordered_map<std::string, uint32_t> ids_;
};

// The multiplication makes the hash depend on the order of the codes, and the final shift folds
// high bits into the low ones.
template <size_t N> struct KeyHash {
    size_t operator()(const std::array<uint32_t, N>& k) const {
        uint64_t h = 0x9e3779b97f4a7c15ull;
        for (uint32_t v : k) h = (h ^ v) * 0xff51afd7ed558ccdull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// The nine columns of a daily row: the account key's five first, so that a prefix is the key.
constexpr const char* group_columns[] = {"SIREN_FEC",  "AAAAMM_FEC", "Version",
                                         "CodeEntité", "CompteNum",  "EcritureDateComptable",
                                         "CompteLib",  "Secteur",    "Périmètre"};
// The first is a length and the second an index: the date sits just after the five cells of the
// account key.
constexpr size_t account_key = 5, day_key = 5;
using GroupKey = std::array<uint32_t, 9>;
using AccountKey = std::array<uint32_t, account_key>;

struct Columns {
    std::array<const Column*, 9> group{};
    const Column *cpte2 = nullptr, *type = nullptr, *debit = nullptr, *credit = nullptr,
                 *solde = nullptr;
};

// Stops at the first column not found and returns the reason; the pointers are all set only when
// nothing is returned.
std::optional<std::string> find_columns(const FecTable& t, Columns& c) {
    for (size_t k = 0; k < 9; ++k)
        if (!(c.group[k] = t.find(group_columns[k])))
            return std::string("la colonne ") + group_columns[k] + " manque dans MULTIFEC";
    for (auto [name, into] : {std::pair{"Cpte2", &c.cpte2}, std::pair{"TypeJournal", &c.type},
                              std::pair{"Débit", &c.debit}, std::pair{"Crédit", &c.credit},
                              std::pair{"Solde", &c.solde}})
        if (!(*into = t.find(name)))
            return std::string("la colonne ") + name + " manque dans MULTIFEC";
    return std::nullopt;
}

// Accepts 53 as a whole number, a decimal or a text, but the match is exact: the text "531" is not
// class 53.
bool is_class_53(const Column& c, size_t row) {
    const Cell v = c.cell(row);
    switch (v.kind) {
    case CellKind::Whole:
        return v.whole == 53;
    case CellKind::Number:
        return v.number == 53;
    case CellKind::String:
        return v.text == "53";
    default:
        return false;
    }
}

bool is_opening(const Column& c, size_t row) {
    const Cell v = c.cell(row);
    return v.kind == CellKind::String && v.text == "A_NOUVEAUX";
}

// A sum that ignores missing cells, not-a-numbers and anything that is not a number.
void add_amount(double& sum, const Column& c, size_t row) {
    const Cell v = c.cell(row);
    if (v.kind == CellKind::Number && !std::isnan(v.number)) sum += v.number;
    if (v.kind == CellKind::Whole) sum += static_cast<double>(v.whole);
}

struct DailyRow {
    size_t first_row = 0; // a line of the group, whose cells the row shows
    GroupKey key{};
    double debit = 0, credit = 0, quotid = 0;
    // A date that cannot be read keeps this largest value, which sorts it after the real days of
    // its account.
    int32_t day = INT32_MAX;
    // Empty when the account has no opening line, which the output shows as a missing cell and not
    // as 0.
    std::optional<double> anv;
    double progressif = 0;
};

// Cells of different kinds are ordered by kind alone, which keeps the order consistent in a mixed
// column.
int compare_cells(const Cell& a, const Cell& b) {
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
    case CellKind::String:
        return a.text.compare(b.text);
    case CellKind::Number:
        return a.number < b.number ? -1 : a.number > b.number;
    case CellKind::Whole:
        return a.whole < b.whole ? -1 : a.whole > b.whole;
    case CellKind::Date:
        return a.date < b.date ? -1 : a.date > b.date;
    default:
        return 0;
    }
}

// Account key in text order, then the day in calendar order, then label, sector and perimeter.
void order_rows(std::vector<DailyRow>& rows, const Columns& c) {
    auto cmp_col = [&](size_t k, const DailyRow& a, const DailyRow& b) {
        return compare_cells(c.group[k]->cell(a.first_row), c.group[k]->cell(b.first_row));
    };
    std::sort(rows.begin(), rows.end(), [&](const DailyRow& a, const DailyRow& b) {
        // The numbers follow first sight, not text order: they only tell whether two cells differ,
        // and the cells themselves then decide.
        for (size_t k = 0; k < account_key; ++k)
            if (a.key[k] != b.key[k]) return cmp_col(k, a, b) < 0;
        if (a.day != b.day) return a.day < b.day;
        // Two spellings of one day, such as "1/2/2024" and "01/02/2024", are separate groups with
        // the same day; their text settles the order, as it does among unreadable dates.
        if (a.key[day_key] != b.key[day_key]) return cmp_col(day_key, a, b) < 0;
        for (size_t k = day_key + 1; k < 9; ++k)
            if (a.key[k] != b.key[k]) return cmp_col(k, a, b) < 0;
        return false;
    });
}

// The balance at the end of each day: the opening balance plus every movement of the account up
// to that day, rows of the same day under another label, sector or perimeter included.
void running_balances(std::vector<DailyRow>& rows) {
    size_t i = 0;
    while (i < rows.size()) {
        double cumul = 0;
        size_t j = i;
        // Needs the rows sorted with each account in one block; a split block would restart its
        // total from zero.
        while (j < rows.size() && std::equal(rows[j].key.begin(), rows[j].key.begin() + account_key,
                                             rows[i].key.begin()))
            ++j;
        for (size_t d = i; d < j;) {
            // The whole day is added before any of its rows gets a balance. With an opening of
            // 100, rows of +20 and -50 on one day both show 70; a row of -80 the next day shows
            // -10.
            size_t e = d;
            while (e < j && rows[e].day == rows[d].day) cumul += rows[e++].quotid;
            for (size_t k = d; k < e; ++k) rows[k].progressif = cumul + rows[k].anv.value_or(0.0);
            d = e;
        }
        i = j;
    }
}

FecTable output_table(const std::vector<DailyRow>& rows, const Columns& c) {
    std::vector<Column> out;
    // The date (5) is written before the account number (4), unlike in the key. The loop that
    // pushes the cells below must use the same order, or values land under the wrong heading.
    for (size_t k : {0u, 1u, 2u, 3u, 5u, 4u, 6u, 7u, 8u})
        out.emplace_back(group_columns[k], c.group[k]->kind());
    for (const char* name :
         {"TotalDébit", "TotalCrédit", "TotalQuotid", "Solde_ANV", "SoldeProgressif"})
        out.emplace_back(name, CellKind::Number);
    out.emplace_back("SoldeProgCréditeur", CellKind::String);
    for (const DailyRow& r : rows) {
        size_t o = 0;
        for (size_t k : {0u, 1u, 2u, 3u, 5u, 4u, 6u, 7u, 8u})
            out[o++].push_cell(c.group[k]->cell(r.first_row));
        out[o++].push_number(r.debit);
        out[o++].push_number(r.credit);
        out[o++].push_number(r.quotid);
        if (r.anv)
            out[o++].push_number(*r.anv);
        else
            out[o++].push_missing();
        out[o++].push_number(r.progressif);
        // Only a balance strictly below zero is flagged; a balance of exactly 0 gets an empty
        // text.
        out[o++].push_text(r.progressif < 0 ? "X" : "");
    }
    FecTable t;
    for (Column& col : out) t.add_column(std::move(col));
    t.set_rows(rows.size());
    return t;
}

} // namespace

// Texts must match in full: "1/2/2024" is read, while "1/2/24", a trailing time or a space gives
// nothing.
std::optional<int32_t> calendar_day(const Cell& cell) {
    if (cell.kind == CellKind::Date) return cell.date;
    if (cell.kind != CellKind::String) return std::nullopt;
    unsigned part[3] = {0, 0, 0};
    size_t digits[3] = {0, 0, 0}, k = 0;
    for (char ch : cell.text) {
        if (ch == '/') {
            if (++k > 2) return std::nullopt;
        } else if (ch >= '0' && ch <= '9') {
            part[k] = part[k] * 10 + static_cast<unsigned>(ch - '0');
            // The limit of four digits also keeps the number from overflowing on a long run of
            // digits.
            if (++digits[k] > 4) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (k != 2 || digits[0] == 0 || digits[0] > 2 || digits[1] == 0 || digits[1] > 2 ||
        digits[2] != 4 || part[1] < 1 || part[1] > 12 || part[0] < 1)
        return std::nullopt;
    const int32_t day = days_from_civil(static_cast<int>(part[2]), part[1], part[0]);
    int y;
    unsigned m, d;
    civil_from_days(day, y, m, d);
    if (d != part[0] || m != part[1]) return std::nullopt; // 31/02 and the like
    return day;
}

CashBalances soldes_quotidiens_caisse(const FecTable& table) {
    Columns c;
    if (auto missing = find_columns(table, c)) return {std::nullopt, *missing};
    // One numbering per column serves opening lines and movements alike, so the first five numbers
    // of both kinds of key can be compared.
    std::vector<CellIds> ids;
    for (const Column* col : c.group) ids.emplace_back(*col);

    std::unordered_map<GroupKey, size_t, KeyHash<9>> group_of;
    std::unordered_map<AccountKey, double, KeyHash<account_key>> anv;
    std::vector<DailyRow> rows;
    size_t cash_lines = 0, opening_lines = 0;
    for (size_t row = 0; row < table.rows(); ++row) {
        if (!is_class_53(*c.cpte2, row)) continue;
        // Opening lines go only into the account's total; counted as movements too, they would
        // enter the balance twice.
        if (is_opening(*c.type, row)) {
            AccountKey key;
            bool complete = true;
            for (size_t k = 0; k < account_key; ++k)
                complete &= (key[k] = ids[k](row)) != unset_code;
            if (!complete) continue;
            ++opening_lines;
            add_amount(anv.try_emplace(key, 0.0).first->second, *c.solde, row);
            continue;
        }
        GroupKey key;
        bool complete = true;
        // One missing cell among the nine is enough to leave the line out of every group and every
        // sum.
        for (size_t k = 0; k < 9 && complete; ++k) complete = (key[k] = ids[k](row)) != unset_code;
        if (!complete) continue;
        ++cash_lines;
        // The map keeps an index and not a pointer, because the rows move in memory as the vector
        // grows. A new key gets the index of the row appended just below.
        auto [it, fresh] = group_of.try_emplace(key, rows.size());
        if (fresh) {
            rows.emplace_back();
            rows.back().first_row = row;
            rows.back().key = key;
            rows.back().day = calendar_day(c.group[day_key]->cell(row))
                                  .value_or(std::numeric_limits<int32_t>::max());
        }
        DailyRow& g = rows[it->second];
        add_amount(g.debit, *c.debit, row);
        add_amount(g.credit, *c.credit, row);
        add_amount(g.quotid, *c.solde, row);
    }
    trace("caisse : " + std::to_string(cash_lines) + " lignes de trésorerie, " +
          std::to_string(opening_lines) + " lignes d'à-nouveaux, " + std::to_string(rows.size()) +
          " soldes quotidiens");
    // Done after the pass, since an account's opening lines may come later in the table than its
    // movements. An account with opening lines alone produces no row.
    for (DailyRow& r : rows) {
        AccountKey key;
        std::copy_n(r.key.begin(), account_key, key.begin());
        if (auto it = anv.find(key); it != anv.end()) r.anv = it->second;
    }
    // Sorting makes the indexes held in the group map stale, so nothing may look up a group from
    // here on.
    order_rows(rows, c);
    running_balances(rows);
    return {output_table(rows, c), {}};
}

} // namespace orv
