#include <algorithm>
#include <cstring>

#include "fec/sql/sql_vtab_rows.h"

// Where the cells of a cursor's lines come from when the lines are not read in table order.

namespace orv::sql_vtab {

namespace {

// A column's cells as the cursor serves them: those of one kind whose cell is one load.
bool plain(const Column& c) {
    return !c.mixed() && c.kind() != CellKind::Date && c.kind() != CellKind::Missing;
}

// A number as the cursor serves it: NULL for a missing cell and for not-a-number, and 0.0 for
// -0.0, as a real table keeps it as the whole number 0.
[[gnu::always_inline]] inline uint64_t number_bits(const Column& c, size_t row) {
    const double d = c.numbers()[row];
    if (c.is_missing(row) || d != d) return missing_cell;
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    // Without a branch: amounts of 0 come and go at random along the lines.
    return bits & (uint64_t(0) - uint64_t(d != 0));
}

Serve served_kind(const Column& c) {
    switch (c.kind()) {
    case CellKind::Number:
        return Serve::number;
    case CellKind::Whole:
        return Serve::whole;
    default:
        return Serve::code;
    }
}

// Writes the code of each of the `n` lines `row_of(i)` to out[at(i)], `missing` for NULL.
template <class Out, class RowOf, class At>
void fetch_codes(const Column& c, size_t n, RowOf row_of, At at, Out* out, Out missing) {
    for (size_t i = 0; i < n; ++i)
        out[at(i)] = c.is_missing(row_of(i)) ? missing : static_cast<Out>(c.code(row_of(i)));
}

// Writes the cell of each of the `n` lines `row_of(i)` to out[at(i)].
template <class RowOf, class At>
void fetch(const Column& c, size_t n, RowOf row_of, At at, uint64_t* out) {
    switch (c.kind()) {
    case CellKind::Number:
        for (size_t i = 0; i < n; ++i) out[at(i)] = number_bits(c, row_of(i));
        break;
    case CellKind::Whole: {
        const IntVector& wholes = c.wholes();
        for (size_t i = 0; i < n; ++i) out[at(i)] = static_cast<uint64_t>(wholes[row_of(i)]);
        break;
    }
    default:
        fetch_codes(c, n, row_of, at, out, missing_cell);
        break;
    }
}

// Calls fetch(lines, row_of, at) with the sorted lines: how many, the line of each, and the place
// it took.
template <class Fetch> auto over_sorted(const SortedLines& sorted, Fetch fetch) {
    const uint32_t* to = sorted.placed.data();
    auto at = [to](size_t i) { return to[i]; };
    if (sorted.all)
        return fetch(
            sorted.placed.size(), [](size_t i) { return i; }, at);
    return fetch(
        sorted.before.size(), [&](size_t i) { return sorted.before[i]; }, at);
}

// Places a text column's codes on 4 bytes, half the memory a sorted query over every line of a
// large FEC fills and reads once. (Amounts stay on 8: dividing hundredths back into the number
// for each cell served costs more than the memory it saves.)
bool place_narrow(const Column& c, FecCursor& cur, ServedColumn& served) {
    if (c.kind() != CellKind::String || c.dictionary().size() >= narrow_missing) return false;
    ScratchArray<uint32_t> out(cur.end);
    uint32_t* cells = out.data();
    over_sorted(cur.sorted, [&](size_t n, auto row_of, auto at) {
        fetch_codes(c, n, row_of, at, cells, narrow_missing);
    });
    served.narrow = cells;
    cur.placed_narrow.push_back(std::move(out));
    return true;
}

// Writes the cell of every sorted line to the place that line took, on 8 bytes.
void place_wide(const Column& c, FecCursor& cur, ServedColumn& served) {
    ScratchArray<uint64_t> out(cur.end);
    uint64_t* cells = out.data();
    over_sorted(cur.sorted,
                [&](size_t n, auto row_of, auto at) { fetch(c, n, row_of, at, cells); });
    served.cells = cells;
    cur.placed_wide.push_back(std::move(out));
}

} // namespace

void plan_serving(FecCursor& cur, const FecVtab& vt, uint64_t used, bool sorted, int64_t wanted) {
    cur.served.assign(vt.columns.size(), ServedColumn{});
    cur.ahead_columns.clear();
    cur.ahead_start = cur.ahead_end = 0;
    cur.placed_narrow.clear();
    cur.placed_wide.clear();
    if (!cur.narrowed) return; // lines in table order are already read in the best order
    std::vector<size_t> to_place;
    bool needs_lines = false;
    // Placing reads every line of a column in sequence; reading ahead fetches each cell asked
    // for, several times slower per cell: a query that stops within the first lines (an
    // ORDER BY with a LIMIT) is better served by the latter.
    const bool place_cells = sorted && wanted >= static_cast<int64_t>(cur.end / 8);
    for (size_t k = 0; k < vt.columns.size(); ++k) {
        // The last bit of colUsed stands for every column from the 64th on.
        if (!(used >> std::min<size_t>(k, 63) & 1)) continue;
        const Column& c = *vt.columns[k].column;
        if (sorted && k == cur.sorted.key_column) {
            cur.served[k].kind = Serve::code;
            cur.served[k].runs = true;
            cur.served[k].column = &c;
            continue;
        }
        // A whole number's mask is read at the line.
        needs_lines = needs_lines || !plain(c) || c.kind() == CellKind::Whole;
        if (!plain(c)) continue;
        if (place_cells && (to_place.size() + 1) * sizeof(uint64_t) <= served_bytes_per_line) {
            to_place.push_back(k);
            continue;
        }
        needs_lines = true;
        ServedColumn& ahead = cur.served[k];
        ahead.kind = served_kind(c);
        ahead.ahead = true;
        ahead.slot = static_cast<uint32_t>(cur.ahead_columns.size());
        ahead.column = &c;
        cur.ahead_columns.push_back(k);
    }
    if (sorted && needs_lines) sorted_lines(cur);
    cur.ahead.resize(cur.ahead_columns.size() * lines_read_ahead);
    for (size_t k : to_place) {
        const Column& c = *vt.columns[k].column;
        ServedColumn& placed = cur.served[k];
        placed.kind = served_kind(c);
        placed.column = &c;
        if (!place_narrow(c, cur, placed)) place_wide(c, cur, placed);
    }
}

// The loads of one column do not depend on each other, so their misses overlap. Kept out of line:
// once in 256 lines.
[[gnu::noinline]] void read_ahead(FecCursor& cur, const FecVtab& vt) {
    cur.ahead_start = cur.pos;
    cur.ahead_end = std::min(cur.end, cur.pos + lines_read_ahead);
    const uint32_t* rows = cur.lines + cur.ahead_start;
    const size_t n = cur.ahead_end - cur.ahead_start;
    for (size_t s = 0; s < cur.ahead_columns.size(); ++s)
        fetch(
            *vt.columns[cur.ahead_columns[s]].column, n, [rows](size_t i) { return rows[i]; },
            [](size_t i) { return i; }, cur.ahead.data() + s * lines_read_ahead);
}

} // namespace orv::sql_vtab
