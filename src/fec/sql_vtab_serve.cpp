#include <algorithm>
#include <cstring>

#include "fec/detail/sql_vtab_rows.h"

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
        for (size_t i = 0; i < n; ++i)
            out[at(i)] = c.is_missing(row_of(i)) ? missing_cell : c.code(row_of(i));
        break;
    }
}

// Writes the cell of every sorted line to the place that line took.
void place(const Column& c, const SortedLines& sorted, uint64_t* out) {
    const uint32_t* to = sorted.placed.data();
    auto at = [to](size_t i) { return to[i]; };
    if (sorted.all)
        fetch(
            c, sorted.placed.size(), [](size_t i) { return i; }, at, out);
    else
        fetch(
            c, sorted.before.size(), [&](size_t i) { return sorted.before[i]; }, at, out);
}

} // namespace

void plan_serving(FecCursor& cur, const FecVtab& vt, uint64_t used, bool sorted, int64_t wanted) {
    cur.served.assign(vt.columns.size(), ServedColumn{});
    cur.ahead_columns.clear();
    cur.ahead_start = cur.ahead_end = 0;
    cur.placed = {};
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
    const size_t n = cur.end;
    // Every cell is written before it is read: no need to clear them first.
    cur.placed = ScratchArray<uint64_t>(to_place.size() * n);
    for (size_t s = 0; s < to_place.size(); ++s) {
        const Column& c = *vt.columns[to_place[s]].column;
        uint64_t* out = cur.placed.data() + s * n;
        place(c, cur.sorted, out);
        ServedColumn& placed = cur.served[to_place[s]];
        placed.kind = served_kind(c);
        placed.cells = out;
        placed.column = &c;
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
