#include "fec/sql/sql_vtab_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

// Which lines a cursor of `multifec` returns, and in which order.

namespace orv::sql_vtab {

namespace {

// Outcome of comparing a cell with the constraint's value, as SQLite would.
bool holds(int op, int cmp) {
    switch (op) {
    case SQLITE_INDEX_CONSTRAINT_EQ:
        return cmp == 0;
    case SQLITE_INDEX_CONSTRAINT_GT:
        return cmp > 0;
    case SQLITE_INDEX_CONSTRAINT_GE:
        return cmp >= 0;
    case SQLITE_INDEX_CONSTRAINT_LT:
        return cmp < 0;
    default:
        return cmp <= 0;
    }
}

// SQLite's BINARY collation: bytes, then length.
int binary_compare(std::string_view a, std::string_view b) {
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c) return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

template <class Keep> void narrow(FecCursor& cur, size_t rows, Keep keep) {
    if (!cur.narrowed) {
        cur.rows.clear();
        for (size_t r = 0; r < rows; ++r)
            if (keep(r)) cur.rows.push_back(static_cast<uint32_t>(r));
        cur.narrowed = true;
        return;
    }
    size_t n = 0;
    for (uint32_t r : cur.rows)
        if (keep(r)) cur.rows[n++] = r;
    cur.rows.resize(n);
}

// The rank of each text of a column's dictionary in BINARY order, from 1; kept for the life of
// the query database, since an IN list or a join may filter many times.
const std::vector<uint32_t>& dictionary_ranks(FecVtab& vt, size_t column) {
    auto [it, fresh] = vt.text_ranks.try_emplace(column);
    if (!fresh) return it->second;
    const Dictionary& dict = vt.columns[column].column->dictionary();
    std::vector<uint32_t> order(dict.size());
    for (uint32_t k = 0; k < dict.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return binary_compare(dict.at(a), dict.at(b)) < 0; });
    it->second.resize(dict.size());
    for (uint32_t k = 0; k < order.size(); ++k) it->second[order[k]] = k + 1;
    return it->second;
}

// The rank of the cell of each of the `n` lines `row_of(i)`, aligned with them, in SQLite's
// ascending order: 0 for NULL (missing, not-a-number), equal cells sharing a rank. `count` is one
// past the largest.
template <class RowOf>
ScratchArray<uint32_t> ranks(FecVtab& vt, size_t column, size_t n, RowOf row_of, uint32_t& count) {
    const Column& c = *vt.columns[column].column;
    ScratchArray<uint32_t> rank(n);
    if (c.kind() == CellKind::String) {
        const std::vector<uint32_t>& of_code = dictionary_ranks(vt, column);
        for (size_t i = 0; i < n; ++i)
            rank[i] = c.is_missing(row_of(i)) ? 0 : of_code[c.code(row_of(i))];
        count = c.dictionary().size() + 1;
        return rank;
    }
    // Numbers and dates: the distinct values of these lines, sorted.
    auto value = [&](size_t r) -> long double {
        switch (c.kind()) {
        case CellKind::Number:
            return c.number(r);
        case CellKind::Whole:
            return static_cast<long double>(c.whole(r));
        default:
            return c.date(r);
        }
    };
    auto present = [&](size_t r) {
        return !c.is_missing(r) && !(c.kind() == CellKind::Number && std::isnan(c.number(r)));
    };
    std::vector<long double> distinct;
    for (size_t i = 0; i < n; ++i)
        if (present(row_of(i))) distinct.push_back(value(row_of(i)));
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (size_t i = 0; i < n; ++i)
        rank[i] = !present(row_of(i))
                      ? 0
                      : static_cast<uint32_t>(
                            std::lower_bound(distinct.begin(), distinct.end(), value(row_of(i))) -
                            distinct.begin() + 1);
    count = static_cast<uint32_t>(distinct.size() + 1);
    return rank;
}

// The runs of places that share the first term's text, from the first place of each rank
// (`first`, `count` + 1 of them with the end) when that term is a text column.
void text_runs(FecVtab& vt, const SortTerm& term, const std::vector<uint32_t>& first,
               SortedLines& sorted) {
    const Column& c = *vt.columns[term.column].column;
    if (c.kind() != CellKind::String) return;
    const std::vector<uint32_t>& rank_of_code = dictionary_ranks(vt, term.column);
    const size_t count = first.size() - 1;
    std::vector<uint64_t> code_of_rank(count, missing_cell);
    for (uint32_t code = 0; code < rank_of_code.size(); ++code)
        code_of_rank[term.desc ? count - 1 - rank_of_code[code] : rank_of_code[code]] = code;
    sorted.key_column = term.column;
    for (size_t k = 0; k < count; ++k) {
        if (first[k] == first[k + 1]) continue;
        sorted.run_end.push_back(first[k + 1]);
        sorted.run_code.push_back(code_of_rank[k]);
    }
}

// A stable counting sort per term, from the last term to the first, of the `n` lines
// `row_of(i)`. The sort moves places rather than lines, so that every term's ranks are read in
// table order, where the column's memory is read in sequence. at[p], the place of the line that
// comes p-th, is kept until the first term's pass, which writes each line's place over its rank.
// Every pass reads `at` in sequence and writes one run per rank: no access jumps around.
template <class RowOf>
void sort_lines(FecVtab& vt, const std::vector<SortTerm>& order, size_t n, RowOf row_of,
                SortedLines& sorted) {
    ScratchArray<uint32_t> at, next;
    if (order.size() > 1) {
        at = ScratchArray<uint32_t>(n);
        next = ScratchArray<uint32_t>(n);
        for (size_t i = 0; i < n; ++i) at[i] = static_cast<uint32_t>(i);
    }
    for (size_t t = order.size(); t-- > 0;) {
        uint32_t count = 0;
        ScratchArray<uint32_t> rank = ranks(vt, order[t].column, n, row_of, count);
        if (order[t].desc)
            for (size_t i = 0; i < n; ++i) rank[i] = count - 1 - rank[i];
        std::vector<uint32_t> start(count + 1, 0);
        for (size_t i = 0; i < n; ++i) ++start[rank[i] + 1];
        for (size_t k = 1; k <= count; ++k) start[k] += start[k - 1];
        if (t > 0) {
            for (size_t i = 0; i < n; ++i) next[start[rank[at[i]]]++] = at[i];
            std::swap(at, next);
            continue;
        }
        text_runs(vt, order[0], start, sorted);
        // Each line's rank gives way to its place, in the same array.
        for (size_t i = 0; i < n; ++i) {
            const uint32_t k = at.size() ? at[i] : static_cast<uint32_t>(i);
            rank[k] = start[rank[k]]++;
        }
        sorted.placed = std::move(rank);
    }
}

} // namespace

// Narrows on a text column: each distinct text is compared once. A value that is not a text is
// left to SQLite, whose affinity rules then decide.
void narrow_text(FecCursor& cur, const Column& c, int op, sqlite3_value* v, size_t rows) {
    if (sqlite3_value_type(v) != SQLITE_TEXT) return;
    std::string_view rhs(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                         static_cast<size_t>(sqlite3_value_bytes(v)));
    const Dictionary& dict = c.dictionary();
    std::vector<uint8_t> pass(dict.size());
    for (uint32_t code = 0; code < dict.size(); ++code)
        pass[code] = holds(op, binary_compare(dict.at(code), rhs));
    narrow(cur, rows, [&](size_t r) { return !c.is_missing(r) && pass[c.code(r)]; });
}

// Narrows on a number column. Long double holds every double and 64-bit integer exactly, as
// SQLite's own mixed comparisons do.
void narrow_number(FecCursor& cur, const Column& c, int op, sqlite3_value* v, size_t rows) {
    long double rhs;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        rhs = static_cast<long double>(sqlite3_value_int64(v));
        break;
    case SQLITE_FLOAT:
        rhs = sqlite3_value_double(v);
        break;
    case SQLITE_TEXT: {
        double d;
        const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        std::string_view s(t, static_cast<size_t>(sqlite3_value_bytes(v)));
        // Only the plain forms whose reading we share with SQLite; other texts are left to it.
        if (s.empty() || s.front() == ' ' || s.back() == ' ' || !sql_number_text(s, d)) return;
        rhs = d;
        break;
    }
    case SQLITE_NULL:
        narrow(cur, rows, [](size_t) { return false; });
        return;
    default:
        return;
    }
    if (std::isnan(static_cast<double>(rhs))) return;
    auto cmp = [&](long double x) { return x < rhs ? -1 : x > rhs ? 1 : 0; };
    if (c.kind() == CellKind::Number) {
        const NumberVector& d = c.numbers();
        narrow(cur, rows, [&](size_t r) {
            return !c.is_missing(r) && !std::isnan(d[r]) && holds(op, cmp(d[r]));
        });
    } else {
        const IntVector& w = c.wholes();
        narrow(cur, rows, [&](size_t r) {
            return !c.is_missing(r) && holds(op, cmp(static_cast<long double>(w[r])));
        });
    }
}

// Puts the cursor's lines in the order of the terms (first term first), ties in table order.
void sort_rows(FecCursor& cur, FecVtab& vt, const std::vector<SortTerm>& order) {
    SortedLines& sorted = cur.sorted;
    sorted = SortedLines{};
    sorted.all = !cur.narrowed;
    if (sorted.all) {
        cur.narrowed = true;
        sort_lines(
            vt, order, vt.table->rows(), [](size_t i) { return uint32_t(i); }, sorted);
    } else {
        sorted.before.swap(cur.rows);
        sort_lines(
            vt, order, sorted.before.size(), [&](size_t i) { return sorted.before[i]; }, sorted);
    }
}

void sorted_lines(FecCursor& cur) {
    const SortedLines& sorted = cur.sorted;
    const size_t n = sorted.placed.size();
    cur.sorted_rows = ScratchArray<uint32_t>(n);
    uint32_t* out = cur.sorted_rows.data();
    if (sorted.all)
        for (size_t i = 0; i < n; ++i) out[sorted.placed[i]] = static_cast<uint32_t>(i);
    else
        for (size_t i = 0; i < n; ++i) out[sorted.placed[i]] = sorted.before[i];
    cur.lines = out;
}

} // namespace orv::sql_vtab
