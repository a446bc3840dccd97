#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "fec/fec_table.h"
#include "fec/table/cell_reading.h"

// How one cell of the entries table reaches SQLite, shared by the virtual table and the plain
// copy so that both paths hand over the same values.

namespace orv {

enum class SqlAffinity : uint8_t { Textual, Real, Integer, Numeric };

SqlAffinity sql_affinity(const Column& column);
const char* affinity_name(SqlAffinity a);

// A calendar date as the query database sees it: "YYYY-MM-DD 00:00:00.000000". Returns the length
// written into `out` (at least 32 bytes).
size_t sql_date_text(int32_t days, char* out);

// Hands the cell to SQLite as the value it natively is (the plain copy binds this and lets the
// column's affinity act on it).
void bind_natural_cell(sqlite3_stmt* stmt, int index, const Cell& cell);

// Hands the cell to SQLite as a real table of the given affinity would have stored it.
void result_stored_cell(sqlite3_context* ctx, const Cell& cell, SqlAffinity affinity);

} // namespace orv
