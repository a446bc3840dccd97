/*
 * Chooses a column's affinity from the kinds of its cells, then hands cells to SQLite in one of
 * two ways. Binding passes the native value and leaves the conversion to the real table it is
 * inserted into; the result path does that conversion here, because SQLite applies no affinity to
 * what a virtual table returns. A change to one path must keep the other giving the same values.
 * Dates go through one shared formatter in both.
 */
#include "fec/sql/sql_cells.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace orv {

SqlAffinity sql_affinity(const Column& column) {
    auto of_kind = [](CellKind k) {
        switch (k) {
        case CellKind::Number:
            return SqlAffinity::Real;
        case CellKind::Whole:
            return SqlAffinity::Integer;
        case CellKind::Date:
            return SqlAffinity::Numeric;
        default:
            return SqlAffinity::Textual;
        }
    };
    if (!column.mixed()) return of_kind(column.kind());
    // A mixed column comes from lines of both loaders. Dates beside text dates stay texts, so that
    // a comparison with '31/12/2023' keeps working on the text dates; amounts beside the texts of
    // a reloaded export become numbers, so that Débit > 1000 compares numbers on every line.
    bool date = false, number = false;
    // Only a mixed column pays for this pass over its lines. A single date outweighs any count of
    // numbers, and a column with neither stays text.
    for (size_t row = 0; row < column.size(); ++row) {
        const CellKind k = column.kind_at(row);
        date = date || k == CellKind::Date;
        number = number || k == CellKind::Number || k == CellKind::Whole;
    }
    if (date) return SqlAffinity::Textual;
    return number ? SqlAffinity::Real : SqlAffinity::Textual;
}

const char* affinity_name(SqlAffinity a) {
    switch (a) {
    case SqlAffinity::Real:
        return "REAL";
    case SqlAffinity::Integer:
        return "INTEGER";
    case SqlAffinity::Numeric:
        return "NUMERIC";
    default:
        return "TEXT";
    }
}

// Writes no terminating zero, so callers must use the returned length: 26 for a four-digit year,
// one more for a minus sign or a fifth digit.
size_t sql_date_text(int32_t days, char* out) {
    int y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    char* o = out;
    if (y < 0) {
        *o++ = '-';
        y = -y;
    }
    auto put = [&o](unsigned v, int width) {
        // Digits are filled from the right, which pads with zeros: 7 on width 2 gives "07".
        for (int k = width - 1; k >= 0; --k) {
            o[k] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        o += width;
    };
    put(static_cast<unsigned>(y), y >= 10000 ? 5 : 4);
    *o++ = '-';
    put(m, 2);
    *o++ = '-';
    put(d, 2);
    std::memcpy(o, " 00:00:00.000000", 16);
    return static_cast<size_t>(o + 16 - out);
}

void bind_natural_cell(sqlite3_stmt* stmt, int index, const Cell& cell) {
    switch (cell.kind) {
    case CellKind::Missing:
        sqlite3_bind_null(stmt, index);
        break;
    case CellKind::String:
        // SQLite does not copy a static text, so the cell's bytes must stay in place until the
        // parameter is bound again or the statement is finalized.
        sqlite3_bind_text(stmt, index, cell.text.data(), static_cast<int>(cell.text.size()),
                          SQLITE_STATIC);
        break;
    case CellKind::Number:
        if (std::isnan(cell.number))
            sqlite3_bind_null(stmt, index);
        else
            sqlite3_bind_double(stmt, index, cell.number);
        break;
    case CellKind::Whole:
        sqlite3_bind_int64(stmt, index, cell.whole);
        break;
    case CellKind::Date: {
        char buf[40];
        size_t n = sql_date_text(cell.date, buf);
        // `buf` ends with this block, before the statement is stepped, so SQLite must take its own
        // copy. The text does not read as a number, so NUMERIC affinity leaves it a text.
        sqlite3_bind_text(stmt, index, buf, static_cast<int>(n), SQLITE_TRANSIENT);
        break;
    }
    }
}

void result_stored_cell(sqlite3_context* ctx, const Cell& cell, SqlAffinity affinity) {
    char buf[64];
    switch (cell.kind) {
    case CellKind::Missing:
        sqlite3_result_null(ctx);
        return;
    case CellKind::String: {
        double d;
        // A text that `sql_number_text` refuses falls through and is handed over unchanged, even
        // in a numeric column.
        if ((affinity == SqlAffinity::Real || affinity == SqlAffinity::Numeric ||
             affinity == SqlAffinity::Integer) &&
            sql_number_text(cell.text, d)) {
            // Numeric affinity keeps whole numbers whole; REAL turns them into doubles.
            if (affinity != SqlAffinity::Real && d == std::trunc(d) && std::fabs(d) < 9.2e18 &&
                cell.text.find_first_of(".eE") == std::string_view::npos)
                sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
            else
                sqlite3_result_double(ctx, d == 0 ? 0.0 : d);
            return;
        }
        sqlite3_result_text(ctx, cell.text.data(), static_cast<int>(cell.text.size()),
                            SQLITE_STATIC);
        return;
    }
    case CellKind::Number:
        if (std::isnan(cell.number)) {
            sqlite3_result_null(ctx);
        } else if (affinity == SqlAffinity::Textual) {
            // Reached when dates made a mixed column textual. The "!" keeps a decimal point, so
            // 1500 becomes "1500.0", as SQLite itself writes a REAL turned into text.
            sqlite3_snprintf(sizeof buf, buf, "%!.15g", cell.number);
            sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
        } else {
            // -0.0 equals 0 in this test, so both zeros leave as 0.0.
            sqlite3_result_double(ctx, cell.number == 0 ? 0.0 : cell.number);
        }
        return;
    case CellKind::Whole:
        if (affinity == SqlAffinity::Textual) {
            sqlite3_snprintf(sizeof buf, buf, "%lld", static_cast<long long>(cell.whole));
            sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
        } else if (affinity == SqlAffinity::Real) {
            sqlite3_result_double(ctx, static_cast<double>(cell.whole));
        } else {
            sqlite3_result_int64(ctx, cell.whole);
        }
        return;
    case CellKind::Date: {
        // The affinity plays no part here: a date is handed over as text in a textual and in a
        // NUMERIC column alike.
        size_t n = sql_date_text(cell.date, buf);
        sqlite3_result_text(ctx, buf, static_cast<int>(n), SQLITE_TRANSIENT);
        return;
    }
    }
}

} // namespace orv
