/*
 * Runs one SQL statement on a table and writes its rows to a text file. fec_sql_export rewrites
 * the request, opens a database on the table, has run_query gather the rows in a new FecTable,
 * then hands that to the export. One Progress follows both the query and the export, and its
 * interrupted() is looked at before the result of either.
 */
#include "fec/sql/fec_sql.h"

#include <sqlite3.h>

#include <memory>

#include "base/trace.h"
#include "base/unicode.h"
#include "fec/export/table_text.h"
#include "fec/io/delimited.h"

namespace orv {

namespace {

// sqlite3_close refuses while a statement is still open, so run_query finalizes its statements
// before it returns.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// Text and BLOB both fall to the default, as push_value writes both as text.
CellKind kind_of(int sqlite_type) {
    switch (sqlite_type) {
    case SQLITE_INTEGER:
        return CellKind::Whole;
    case SQLITE_FLOAT:
        return CellKind::Number;
    case SQLITE_NULL:
        return CellKind::Missing;
    default:
        return CellKind::String;
    }
}

void push_value(Column& column, sqlite3_stmt* stmt, int k) {
    switch (sqlite3_column_type(stmt, k)) {
    case SQLITE_INTEGER:
        column.push_whole(sqlite3_column_int64(stmt, k));
        break;
    case SQLITE_FLOAT:
        column.push_number(sqlite3_column_double(stmt, k));
        break;
    case SQLITE_NULL:
        column.push_missing();
        break;
    default: {
        // The text is asked for before the byte count, since that call may convert the value and
        // change its length.
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, k));
        std::string_view s(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(stmt, k)));
        // A BLOB made by the query has no encoding of its own: its bytes are taken as Latin-1.
        if (valid_utf8(s))
            column.push_text(s);
        else
            column.push_text(latin1_to_utf8(s));
    }
    }
}

} // namespace

// No table and an empty error means that `stop` ended the reading.
SqlResult run_query(sqlite3* db, std::string_view query, const std::function<bool()>& stop) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // The length is passed because a string_view need not end with a zero byte.
    if (sqlite3_prepare_v2(db, query.data(), static_cast<int>(query.size()), &raw, &tail) !=
        SQLITE_OK)
        return {std::nullopt, sqlite3_errmsg(db)};
    std::unique_ptr<sqlite3_stmt, StmtFinalizer> stmt(raw);
    // Blanks or comments alone compile without error, to a null statement.
    if (!stmt) return {std::nullopt, "la requête ne contient aucune instruction"};
    // One statement only: what follows it may be blanks or comments, never a second statement.
    sqlite3_stmt* second = nullptr;
    // For "SELECT 1; -- x", 14 bytes, `tail` is just after the semicolon and `rest` is 5: the
    // comment gives no statement and passes. A remainder that does not compile is refused like a
    // second statement.
    const int rest = static_cast<int>(query.data() + query.size() - tail);
    if (sqlite3_prepare_v2(db, tail, rest, &second, nullptr) != SQLITE_OK || second) {
        sqlite3_finalize(second);
        return {std::nullopt, "une seule instruction SQL est permise par requête"};
    }
    const int ncols = sqlite3_column_count(stmt.get());
    FecTable result;
    std::vector<Column> columns;
    size_t rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        if (rows == 0)
            for (int k = 0; k < ncols; ++k) {
                const char* name = sqlite3_column_name(stmt.get(), k);
                // SQLite types values, not columns, so the first row decides: NULL and 3 there
                // give a String and a Whole column. The types are read before push_value, whose
                // text call may leave the type of a converted value undefined.
                CellKind kind = kind_of(sqlite3_column_type(stmt.get(), k));
                columns.emplace_back(name ? name : "",
                                     kind == CellKind::Missing ? CellKind::String : kind);
            }
        for (int k = 0; k < ncols; ++k) push_value(columns[static_cast<size_t>(k)], stmt.get(), k);
        ++rows;
        if (stop && stop()) return {std::nullopt, {}};
    }
    if (rc != SQLITE_DONE) return {std::nullopt, sqlite3_errmsg(db)};
    // With no row there is no value to take a kind from, but the columns keep their names.
    if (rows == 0)
        for (int k = 0; k < ncols; ++k) {
            const char* name = sqlite3_column_name(stmt.get(), k);
            columns.emplace_back(name ? name : "", CellKind::String);
        }
    for (Column& c : columns) result.add_column(std::move(c));
    result.set_rows(rows);
    return {std::move(result), {}};
}

SqlExportOutcome fec_sql_export(const FecTable& table, std::u32string_view query_argument,
                                const std::filesystem::path& path, const MarkEvaluator& evaluate,
                                SqlSource source, Progress* progress) {
    // Without a request to report to, the steps go to a count that never asks anyone.
    Progress unattended;
    if (!progress) progress = &unattended;
    // Rewritten before the table is looked at, so an error in the request is reported even when
    // the table is empty.
    CallResult rewritten = traitement_requete(query_argument, evaluate);
    if (rewritten.error) return {false, std::get<Text>(rewritten.value)};
    const std::string query = to_utf8(std::get<Text>(rewritten.value));
    trace("destsql:" + path.string());
    if (table.empty())
        return {false, U"Erreur : La table 'multifec' est vide : aucun FEC chargé en mémoire."};
    auto sql_failure = [](const std::string& e) {
        return SqlExportOutcome{false, U"Erreur : " + from_utf8(e) +
                                           U" aucun FEC chargé en mémoire. Commencez par charger "
                                           U"un FEC avec FEC_CHARGER."};
    };
    // The block closes the database and ends the query's progress step before the export starts
    // its own.
    SqlResult result;
    {
        std::string error;
        std::unique_ptr<sqlite3, DbCloser> db(open_query_database(table, source, error));
        if (!db) return sql_failure(error);
        ProgressStep step(*progress, U"Requête SQL");
        // SQLite calls back every few thousand instructions of its program; a stop makes the
        // query fail, and nothing is written.
        sqlite3_progress_handler(
            db.get(), 4096,
            [](void* p) { return static_cast<Progress*>(p)->should_stop(0) ? 1 : 0; }, progress);
        // The handler above catches a stop while SQLite works between rows; this one is asked
        // after each row.
        result = run_query(db.get(), query, [progress] { return progress->should_stop(0); });
        // Checked first: a stopped query also comes back without a table, and sql_failure would
        // report it as an SQL error.
        if (progress->interrupted()) return {false, Text(interruption_message)};
    }
    if (!result.table) return sql_failure(result.error);
    ProgressStep step(*progress, U"Export", result.table->rows());
    TableTextOptions options;
    options.progress = progress;
    TableTextResult written = export_table_text(*result.table, nullptr, path, options);
    // A stop during the export is likewise told as an interruption, ahead of any write failure.
    if (progress->interrupted()) return {false, Text(interruption_message)};
    if (!written.ok) return {false, from_utf8(table_text_failure(written, path))};
    return {true, Text()};
}

} // namespace orv
