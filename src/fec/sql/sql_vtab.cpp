#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/invariant.h"
#include "fec/sql/fec_sql.h"
#include "fec/sql/query_plan.h"
#include "fec/sql/sql_cells.h"
#include "fec/sql/sql_vtab_rows.h"

// The table `multifec` of the query database as a virtual table over our columns: SQLite reads
// the cells in place, and the constraints we can check on one column (equality and ranges on
// texts and numbers) are narrowed before SQLite sees a line. SQLite still checks every constraint
// itself on what we return (we never claim to have done it), so our narrowing only has to keep
// every line that could match.

namespace orv {

namespace {

using namespace sql_vtab;

std::string quoted_identifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string create_statement(const std::vector<VColumn>& columns) {
    std::string sql = "CREATE TABLE x(";
    for (size_t k = 0; k < columns.size(); ++k) {
        if (k) sql += ", ";
        sql +=
            quoted_identifier(columns[k].column->name()) + " " + affinity_name(columns[k].affinity);
    }
    return sql + ")";
}

int x_connect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char** err) {
    auto vt = std::make_unique<FecVtab>();
    vt->table = static_cast<const FecTable*>(aux);
    for (const Column& c : vt->table->columns()) vt->columns.push_back({&c, sql_affinity(c)});
    if (vt->columns.empty()) {
        *err = sqlite3_mprintf("la table multifec n'a aucune colonne");
        return SQLITE_ERROR;
    }
    int rc = sqlite3_declare_vtab(db, create_statement(vt->columns).c_str());
    if (rc != SQLITE_OK) return rc;
    *out = &vt.release()->base;
    return SQLITE_OK;
}

int x_disconnect(sqlite3_vtab* vt) {
    delete reinterpret_cast<FecVtab*>(vt);
    return SQLITE_OK;
}

// The constraints we narrow on: the column serves them exactly (one kind, plain collation).
bool servable(const VColumn& c, const sqlite3_index_info::sqlite3_index_constraint& k,
              sqlite3_index_info* info, int i) {
    if (!k.usable || c.column->mixed()) return false;
    switch (k.op) {
    case SQLITE_INDEX_CONSTRAINT_EQ:
    case SQLITE_INDEX_CONSTRAINT_GT:
    case SQLITE_INDEX_CONSTRAINT_GE:
    case SQLITE_INDEX_CONSTRAINT_LT:
    case SQLITE_INDEX_CONSTRAINT_LE:
        break;
    default:
        return false;
    }
    switch (c.affinity) {
    case SqlAffinity::Textual:
        return c.column->kind() == CellKind::String &&
               std::strcmp(sqlite3_vtab_collation(info, i), "BINARY") == 0;
    case SqlAffinity::Real:
        return c.column->kind() == CellKind::Number;
    case SqlAffinity::Integer:
        return c.column->kind() == CellKind::Whole;
    default:
        return false;
    }
}

int x_best_index(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    auto* vt = reinterpret_cast<FecVtab*>(vtab);
    QueryPlan plan;
    plan.columns_used = info->colUsed;
    int argc = 0, narrowing = 0;
    double rows = static_cast<double>(vt->table->rows());
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& k = info->aConstraint[i];
        // Told only, so that a query that stops early does not prepare every line for nothing;
        // SQLite still counts the lines itself.
        if ((k.op == SQLITE_INDEX_CONSTRAINT_LIMIT || k.op == SQLITE_INDEX_CONSTRAINT_OFFSET) &&
            k.usable) {
            info->aConstraintUsage[i].argvIndex = ++argc;
            plan.arguments.push_back({k.op == SQLITE_INDEX_CONSTRAINT_LIMIT
                                          ? QueryPlan::Argument::limit
                                          : QueryPlan::Argument::offset});
            continue;
        }
        if (k.iColumn < 0) continue; // the rowid
        ORV_ASSERT(k.iColumn < static_cast<int>(vt->columns.size()));
        if (!servable(vt->columns[static_cast<size_t>(k.iColumn)], k, info, i)) continue;
        info->aConstraintUsage[i].argvIndex = ++argc;
        info->aConstraintUsage[i].omit = 0;
        ++narrowing;
        plan.arguments.push_back(
            {QueryPlan::Argument::narrowing, static_cast<size_t>(k.iColumn), k.op});
        rows /= k.op == SQLITE_INDEX_CONSTRAINT_EQ ? 20.0 : 3.0;
    }
    // Rows handed over already in the requested order spare SQLite the sort of every line that a
    // GROUP BY or ORDER BY over the whole table would otherwise cost.
    // A DISTINCT without ORDER BY keeps its lines in the order SQLite meets them, as the plain
    // copy gives them.
    if (info->nOrderBy > 0 && sqlite3_vtab_distinct(info) != 2) {
        std::vector<SortTerm> order;
        bool servable_order = true;
        for (int i = 0; i < info->nOrderBy && servable_order; ++i) {
            const auto& o = info->aOrderBy[i];
            ORV_ASSERT(o.iColumn < static_cast<int>(vt->columns.size()));
            servable_order =
                o.iColumn >= 0 && !vt->columns[static_cast<size_t>(o.iColumn)].column->mixed();
            order.push_back({static_cast<size_t>(o.iColumn), o.desc != 0});
        }
        if (servable_order) {
            plan.order = std::move(order);
            info->orderByConsumed = 1;
        }
    }
    info->idxNum = argc;
    info->idxStr = sqlite3_mprintf("%s", plan.encode().c_str());
    info->needToFreeIdxStr = 1;
    info->estimatedRows = static_cast<sqlite3_int64>(rows) + 1;
    // Narrowing reads one column instead of handing every line to SQLite.
    info->estimatedCost = narrowing ? 0.05 * static_cast<double>(vt->table->rows()) + rows
                                    : static_cast<double>(vt->table->rows());
    return SQLITE_OK;
}

int x_open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = &(new FecCursor)->base;
    return SQLITE_OK;
}

int x_close(sqlite3_vtab_cursor* cur) {
    delete reinterpret_cast<FecCursor*>(cur);
    return SQLITE_OK;
}

int x_filter(sqlite3_vtab_cursor* vcur, int argc, const char* plan_text, int,
             sqlite3_value** argv) {
    auto* cur = reinterpret_cast<FecCursor*>(vcur);
    auto* vt = reinterpret_cast<FecVtab*>(vcur->pVtab);
    const size_t rows = vt->table->rows();
    cur->narrowed = false;
    cur->rows.clear();
    cur->sorted = {};
    cur->sorted_rows = {};
    cur->lines = nullptr;
    cur->run = 0;
    const QueryPlan plan = QueryPlan::decode(plan_text);
    ORV_ASSERT(plan.arguments.size() == static_cast<size_t>(argc));
    // The lines SQLite will ask for at most: LIMIT plus OFFSET.
    int64_t wanted = INT64_MAX, limit = -1, offset = 0;
    for (size_t a = 0; a < plan.arguments.size(); ++a) {
        const QueryPlan::Argument& term = plan.arguments[a];
        if (term.kind != QueryPlan::Argument::narrowing) {
            const bool whole = sqlite3_value_type(argv[a]) == SQLITE_INTEGER;
            (term.kind == QueryPlan::Argument::limit ? limit : offset) =
                whole ? sqlite3_value_int64(argv[a]) : -1;
            continue;
        }
        ORV_ASSERT(term.column < vt->columns.size());
        const VColumn& c = vt->columns[term.column];
        if (c.affinity == SqlAffinity::Textual)
            narrow_text(*cur, *c.column, term.op, argv[a], rows);
        else
            narrow_number(*cur, *c.column, term.op, argv[a], rows);
    }
    const bool sorted = !plan.order.empty();
    if (sorted)
        sort_rows(*cur, *vt, plan.order);
    else
        cur->lines = cur->rows.data();
    cur->pos = 0;
    cur->end = !cur->narrowed ? rows : sorted ? cur->sorted.placed.size() : cur->rows.size();
    if (limit >= 0 && offset >= 0 && limit <= INT64_MAX - offset) wanted = limit + offset;
    plan_serving(*cur, *vt, plan.columns_used, sorted, wanted);
    return SQLITE_OK;
}

int x_next(sqlite3_vtab_cursor* vcur) {
    ++reinterpret_cast<FecCursor*>(vcur)->pos;
    return SQLITE_OK;
}

int x_eof(sqlite3_vtab_cursor* vcur) {
    auto* cur = reinterpret_cast<FecCursor*>(vcur);
    return cur->pos >= cur->end;
}

void result_number(sqlite3_context* ctx, double d) {
    if (std::isnan(d))
        sqlite3_result_null(ctx);
    else // a real table keeps -0.0 as the whole number 0 and gives back 0.0
        sqlite3_result_double(ctx, d == 0 ? 0.0 : d);
}

void result_code(sqlite3_context* ctx, const Column& c, uint32_t code) {
    std::string_view t = c.dictionary().at(code);
    // The dictionary outlives the query database, so SQLite may keep the bytes where they are.
    sqlite3_result_text(ctx, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
}

// A cell placed or read ahead: a number's bits, a code or a whole number.
inline void result_served(sqlite3_context* ctx, const FecCursor& cur, const ServedColumn& s,
                          uint64_t v) {
    if (s.kind == Serve::whole) {
        if (s.column->is_missing(cur.row()))
            sqlite3_result_null(ctx);
        else
            sqlite3_result_int64(ctx, static_cast<int64_t>(v));
    } else if (v == missing_cell) {
        sqlite3_result_null(ctx);
    } else if (s.kind == Serve::number) {
        double d;
        std::memcpy(&d, &v, 8);
        sqlite3_result_double(ctx, d);
    } else {
        result_code(ctx, *s.column, static_cast<uint32_t>(v));
    }
}

// Kept out of line, so that the placed cells' path, taken for every cell of a sorted query,
// stays short.
[[gnu::noinline]] void result_in_place(sqlite3_context* ctx, FecCursor& cur, const FecVtab& vt,
                                       size_t i) {
    const VColumn& vc = vt.columns[i];
    const Column& c = *vc.column;
    if (cur.narrowed && !cur.lines) sorted_lines(cur);
    if (cur.served[i].ahead) {
        if (cur.pos < cur.ahead_start || cur.pos >= cur.ahead_end) read_ahead(cur, vt);
        const size_t at = cur.served[i].slot * lines_read_ahead + (cur.pos - cur.ahead_start);
        result_served(ctx, cur, cur.served[i], cur.ahead[at]);
        return;
    }
    const size_t row = cur.row();
    if (c.is_missing(row)) {
        sqlite3_result_null(ctx);
        return;
    }
    if (c.mixed()) {
        result_stored_cell(ctx, c.cell(row), vc.affinity);
        return;
    }
    switch (c.kind()) {
    case CellKind::String:
        result_code(ctx, c, c.code(row));
        break;
    case CellKind::Number:
        result_number(ctx, c.number(row));
        break;
    case CellKind::Whole:
        sqlite3_result_int64(ctx, c.whole(row));
        break;
    default:
        result_stored_cell(ctx, c.cell(row), vc.affinity);
        break;
    }
}

// A placed code on 4 bytes.
inline void result_narrow(sqlite3_context* ctx, const ServedColumn& s, uint32_t v) {
    if (v == narrow_missing)
        sqlite3_result_null(ctx);
    else
        result_code(ctx, *s.column, v);
}

int x_column(sqlite3_vtab_cursor* vcur, sqlite3_context* ctx, int i) {
    auto* cur = reinterpret_cast<FecCursor*>(vcur);
    ORV_ASSERT(i >= 0 && static_cast<size_t>(i) < cur->served.size());
    const ServedColumn& s = cur->served[static_cast<size_t>(i)];
    if (s.narrow) {
        result_narrow(ctx, s, s.narrow[cur->pos]);
    } else if (s.cells) {
        result_served(ctx, *cur, s, s.cells[cur->pos]);
    } else if (s.runs) {
        // Lines only move forward between two filters.
        const std::vector<uint32_t>& ends = cur->sorted.run_end;
        while (cur->pos >= ends[cur->run]) ++cur->run;
        result_served(ctx, *cur, s, cur->sorted.run_code[cur->run]);
    } else {
        result_in_place(ctx, *cur, *reinterpret_cast<const FecVtab*>(vcur->pVtab),
                        static_cast<size_t>(i));
    }
    return SQLITE_OK;
}

int x_rowid(sqlite3_vtab_cursor* vcur, sqlite3_int64* rowid) {
    auto* cur = reinterpret_cast<FecCursor*>(vcur);
    if (cur->narrowed && !cur->lines) sorted_lines(*cur);
    *rowid = static_cast<sqlite3_int64>(cur->row()) + 1;
    return SQLITE_OK;
}

const sqlite3_module fec_module = {
    0,        x_connect, x_connect, x_best_index, x_disconnect, x_disconnect, x_open,  x_close,
    x_filter, x_next,    x_eof,     x_column,     x_rowid,      nullptr,      nullptr, nullptr,
    nullptr,  nullptr,   nullptr,   nullptr,      nullptr,      nullptr,      nullptr, nullptr};

bool exec(sqlite3* db, const std::string& sql, std::string& error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return true;
    error = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    return false;
}

// The reference path: a real table filled line by line with every cell as it natively is.
bool fill_plain_copy(sqlite3* db, const FecTable& table, std::string& error) {
    std::vector<VColumn> columns;
    for (const Column& c : table.columns()) columns.push_back({&c, sql_affinity(c)});
    std::string create = create_statement(columns);
    create.replace(0, std::strlen("CREATE TABLE x"), "CREATE TABLE multifec");
    if (!exec(db, create, error) || !exec(db, "BEGIN", error)) return false;
    std::string insert = "INSERT INTO multifec VALUES(";
    for (size_t k = 0; k < columns.size(); ++k) insert += k ? ",?" : "?";
    insert += ")";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, insert.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    for (size_t row = 0; row < table.rows(); ++row) {
        for (size_t k = 0; k < columns.size(); ++k)
            bind_natural_cell(stmt, static_cast<int>(k + 1), columns[k].column->cell(row));
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            error = sqlite3_errmsg(db);
            sqlite3_finalize(stmt);
            return false;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    return exec(db, "COMMIT", error);
}

} // namespace

std::string sql_declared_type(const Column& column) { return affinity_name(sql_affinity(column)); }

sqlite3* open_query_database(const FecTable& table, SqlSource source, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "mémoire insuffisante";
        sqlite3_close(db);
        return nullptr;
    }
    // The query reads multifec and nothing else: no other database file is reachable from it.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    bool ok;
    if (source == SqlSource::virtual_table) {
        ok = sqlite3_create_module_v2(db, "orvane_fec", &fec_module, const_cast<FecTable*>(&table),
                                      nullptr) == SQLITE_OK &&
             exec(db, "CREATE VIRTUAL TABLE multifec USING orvane_fec", error);
        if (!ok && error.empty()) error = sqlite3_errmsg(db);
    } else {
        ok = fill_plain_copy(db, table, error);
    }
    if (!ok) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

} // namespace orv
