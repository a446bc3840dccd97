#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "fec/detail/sql_cells.h"
#include "fec/fec_table.h"

// The state of the virtual table `multifec` and of its cursors, and the steps that choose which
// lines a cursor returns and in which order. Internal to the query database.

namespace orv::sql_vtab {

struct VColumn {
    const Column* column;
    SqlAffinity affinity;
};

struct FecVtab {
    sqlite3_vtab base{};
    const FecTable* table = nullptr;
    std::vector<VColumn> columns;
    std::unordered_map<size_t, std::vector<uint32_t>> text_ranks; // see dictionary_ranks
};

// Lines handed over out of table order (sorted for a GROUP BY, say) make every cell a cache miss
// that SQLite waits for, one at a time. The cells of the query's plain columns are therefore read
// ahead a block of lines at a time, where the processor overlaps the misses.
constexpr size_t lines_read_ahead = 256;

struct FecCursor {
    sqlite3_vtab_cursor base{};
    std::vector<uint32_t> rows; // the lines to return when narrowed
    bool narrowed = false;
    size_t pos = 0, end = 0;
    size_t row() const { return narrowed ? rows[pos] : pos; }

    std::vector<size_t> ahead_columns; // the columns read ahead
    std::vector<int> ahead_slot;       // per column: its place in ahead_columns, or -1
    std::vector<uint64_t> ahead;       // lines_read_ahead cells per column read ahead
    size_t ahead_start = 0, ahead_end = 0;
};

// Keeps the lines whose cell can satisfy `op` against the constraint's value `v`, on a text
// column or on a number column; a value the column cannot judge exactly keeps every line.
void narrow_text(FecCursor& cur, const Column& c, int op, sqlite3_value* v, size_t rows);
void narrow_number(FecCursor& cur, const Column& c, int op, sqlite3_value* v, size_t rows);

// Puts the cursor's lines in the order of the terms "col:a;" or "col:d;" (first term first),
// ties in table order.
void sort_rows(FecCursor& cur, FecVtab& vt, const char* terms);

} // namespace orv::sql_vtab
