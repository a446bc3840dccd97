#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/progress.h"
#include "engine/value.h"
#include "fec/fec_table.h"

struct sqlite3;

// SQL over the entries table: the rewriting of the user's query, the query database (a virtual
// table over our columns, or a plain copy for comparison) and the export of its result.

namespace orv {

// Evaluates the expression between two "###" marks with the running variables and functions.
using MarkEvaluator = std::function<EvalResult(std::u32string_view expression)>;

// The query argument as written (its double quotes included) made into the query that runs:
// SELECT checked, the table after FROM forced to multifec, the marks replaced. The message and
// the error flag on failure.
CallResult traitement_requete(std::u32string_view argument, const MarkEvaluator& evaluate);

// How the query database gets the table's lines.
enum class SqlSource {
    virtual_table, // SQLite reads our columns in place
    plain_copy,    // every line inserted into a real table, as the reference path
};

// The declared type each column gets in the query database ("TEXT", "REAL", "INTEGER",
// "NUMERIC"), so that SQLite applies the affinities the users' queries rely on.
std::string sql_declared_type(const Column& column);

// An in-memory database holding `table` as `multifec`; null with `error` set when SQLite refuses.
// The table must outlive the database and stay unchanged meanwhile.
sqlite3* open_query_database(const FecTable& table, SqlSource source, std::string& error);

// Runs one query and gathers its result as a table: columns named as SQLite names them, INTEGER
// cells as whole numbers, REAL as numbers, TEXT as texts, NULL missing. SQLite's error text when
// it rejects the query or fails while running it.
struct SqlResult {
    std::optional<FecTable> table;
    std::string error;
};
// `stop`, when given, is asked after every row: SQLite's own handler counts instructions, and one
// instruction may build a cell of hundreds of megabytes. A stop ends the reading with no table.
SqlResult run_query(sqlite3* db, std::string_view query_utf8,
                    const std::function<bool()>& stop = {});

// The whole of FEC_SQL_EXPORT after the argument checks: rewriting, the empty-table check, the
// query and the ";"-separated ISO-8859-1 export at `path`. The Info message's text is left to the
// caller; on failure the message to return with the error flag.
struct SqlExportOutcome {
    bool ok = false;
    Text message;
};
SqlExportOutcome fec_sql_export(const FecTable& table, std::u32string_view query_argument,
                                const std::filesystem::path& path, const MarkEvaluator& evaluate,
                                SqlSource source = SqlSource::virtual_table,
                                Progress* progress = nullptr);

} // namespace orv
