#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "fec/fec_table.h"
#include "fec/sql/query_plan.h"
#include "fec/sql/scratch_array.h"
#include "fec/sql/sql_cells.h"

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
// that SQLite waits for, one at a time. The cells of the query's plain columns are therefore
// placed in the cursor's order before the first line is served, as far as `served_bytes_per_line`
// allows: read in table order and written to each line's place, which reads every column once in
// sequence. The other columns are read ahead a block of lines at a time, where the processor
// overlaps the misses.
constexpr size_t lines_read_ahead = 256;
constexpr size_t served_bytes_per_line = 32;

// How a column's cells reach SQLite: in place from the column, or (a number's bits, a code, a
// whole number) from the block read ahead, the cells placed in the cursor's order, or the runs of
// lines that share the first sort term's text.
enum class Serve : uint8_t { in_place, number, code, whole };

struct ServedColumn {
    Serve kind = Serve::in_place;
    bool ahead = false;
    bool runs = false;
    uint32_t slot = 0; // among the columns read ahead
    // One per line of the cursor, for the placed columns: codes on 4 bytes, other cells on 8.
    const uint32_t* narrow = nullptr;
    const uint64_t* cells = nullptr;
    const Column* column = nullptr;
};

// The cursor's lines before a sort, in table order (every line of the table when `all`), and the
// place each one took. When the first term is a text column, its cell is the same along each run
// of places: the run's code (missing_cell for NULL) up to its end.
struct SortedLines {
    bool all = false;
    std::vector<uint32_t> before;
    ScratchArray<uint32_t> placed;
    size_t key_column = ~size_t(0);
    std::vector<uint32_t> run_end;
    std::vector<uint64_t> run_code;
};

struct FecCursor {
    sqlite3_vtab_cursor base{};
    std::vector<uint32_t> rows;         // the lines kept by the constraints, in table order
    SortedLines sorted;                 // when the lines are served in an order asked for
    ScratchArray<uint32_t> sorted_rows; // the sorted lines, once a column or the rowid needs them
    const uint32_t* lines = nullptr;    // the lines to return when narrowed: rows or sorted_rows
    bool narrowed = false;
    size_t pos = 0, end = 0;
    size_t row() const { return narrowed ? lines[pos] : pos; }
    size_t run = 0; // the run of the cursor's line, among sorted.run_end

    std::vector<ServedColumn> served;                  // per column of the table
    std::vector<ScratchArray<uint32_t>> placed_narrow; // the placed columns' cells
    std::vector<ScratchArray<uint64_t>> placed_wide;
    std::vector<size_t> ahead_columns; // the columns read ahead
    std::vector<uint64_t> ahead;       // lines_read_ahead cells per column read ahead
    size_t ahead_start = 0, ahead_end = 0;
};

// A missing cell among the cells read ahead or placed (a number's NaN too, handed over as NULL
// just as a missing cell is): codes are below 2^32, and no number has these bits once -0.0 and
// NaNs are set aside. Whole numbers take every value; their mask tells the missing ones.
constexpr uint64_t missing_cell = ~uint64_t(0);
// The same among the codes placed on 4 bytes: no dictionary reaches 2^31 texts.
constexpr uint32_t narrow_missing = uint32_t(1) << 31;

// Keeps the lines whose cell can satisfy `op` against the constraint's value `v`, on a text
// column or on a number column; a value the column cannot judge exactly keeps every line.
void narrow_text(FecCursor& cur, const Column& c, int op, sqlite3_value* v, size_t rows);
void narrow_number(FecCursor& cur, const Column& c, int op, sqlite3_value* v, size_t rows);

// Puts the cursor's lines in the order of the terms (first term first), ties in table order:
// fills cur.sorted; the lines themselves wait for sorted_lines().
void sort_rows(FecCursor& cur, FecVtab& vt, const std::vector<SortTerm>& order);

// Writes the sorted lines in their order, the first time a column or the rowid needs them.
void sorted_lines(FecCursor& cur);

// Chooses how each column the query reads (`used`, SQLite's colUsed) is served, and places or
// reads ahead the cells that need it; `sorted` tells whether cur.sorted holds an order, `wanted`
// how many lines SQLite will read at most.
void plan_serving(FecCursor& cur, const FecVtab& vt, uint64_t used, bool sorted, int64_t wanted);

// Reads the cells of the columns read ahead for the block of lines from the cursor's line on.
void read_ahead(FecCursor& cur, const FecVtab& vt);

} // namespace orv::sql_vtab
