#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fec/fec_sql.h"
#include "fec/sql_cells.h"

// The table `multifec` of the query database as a virtual table over our columns: SQLite reads
// the cells in place, and the constraints we can check on one column (equality and ranges on
// texts and numbers) are narrowed before SQLite sees a line. SQLite still checks every constraint
// itself on what we return (we never claim to have done it), so our narrowing only has to keep
// every line that could match.

namespace orv {

namespace {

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

struct FecCursor {
    sqlite3_vtab_cursor base{};
    std::vector<uint32_t> rows; // the lines to return when narrowed
    bool narrowed = false;
    size_t pos = 0, end = 0;
    size_t row() const { return narrowed ? rows[pos] : pos; }
};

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
    std::string plan; // one (column, operator) pair per argument, as "col:op;"
    int argc = 0;
    double rows = static_cast<double>(vt->table->rows());
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& k = info->aConstraint[i];
        if (k.iColumn < 0 || k.iColumn >= static_cast<int>(vt->columns.size())) continue;
        if (!servable(vt->columns[static_cast<size_t>(k.iColumn)], k, info, i)) continue;
        info->aConstraintUsage[i].argvIndex = ++argc;
        info->aConstraintUsage[i].omit = 0;
        plan += std::to_string(k.iColumn) + ":" + std::to_string(k.op) + ";";
        rows /= k.op == SQLITE_INDEX_CONSTRAINT_EQ ? 20.0 : 3.0;
    }
    // Rows handed over already in the requested order spare SQLite the sort of every line that a
    // GROUP BY or ORDER BY over the whole table would otherwise cost.
    // A DISTINCT without ORDER BY keeps its lines in the order SQLite meets them, as the plain
    // copy gives them.
    if (info->nOrderBy > 0 && sqlite3_vtab_distinct(info) != 2) {
        std::string order = "|";
        bool servable_order = true;
        for (int i = 0; i < info->nOrderBy && servable_order; ++i) {
            const auto& o = info->aOrderBy[i];
            servable_order = o.iColumn >= 0 && o.iColumn < static_cast<int>(vt->columns.size()) &&
                             !vt->columns[static_cast<size_t>(o.iColumn)].column->mixed();
            order += std::to_string(o.iColumn) + (o.desc ? ":d;" : ":a;");
        }
        if (servable_order) {
            plan += order;
            info->orderByConsumed = 1;
        }
    }
    info->idxNum = argc;
    info->idxStr = sqlite3_mprintf("%s", plan.c_str());
    info->needToFreeIdxStr = 1;
    info->estimatedRows = static_cast<sqlite3_int64>(rows) + 1;
    // Narrowing reads one column instead of handing every line to SQLite.
    info->estimatedCost = argc ? 0.05 * static_cast<double>(vt->table->rows()) + rows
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

// The rank of the cell of each line of `rows`, aligned with it, in SQLite's ascending order:
// 0 for NULL (missing, not-a-number), equal cells sharing a rank. `count` is one past the largest.
std::vector<uint32_t> ranks(FecVtab& vt, size_t column, const std::vector<uint32_t>& rows,
                            uint32_t& count) {
    const Column& c = *vt.columns[column].column;
    std::vector<uint32_t> rank(rows.size(), 0);
    if (c.kind() == CellKind::String) {
        const std::vector<uint32_t>& of_code = dictionary_ranks(vt, column);
        for (size_t i = 0; i < rows.size(); ++i)
            if (!c.is_missing(rows[i])) rank[i] = of_code[c.code(rows[i])];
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
    for (uint32_t r : rows)
        if (present(r)) distinct.push_back(value(r));
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (size_t i = 0; i < rows.size(); ++i)
        if (present(rows[i]))
            rank[i] = static_cast<uint32_t>(
                std::lower_bound(distinct.begin(), distinct.end(), value(rows[i])) -
                distinct.begin() + 1);
    count = static_cast<uint32_t>(distinct.size() + 1);
    return rank;
}

// Puts the cursor's lines in the order of the terms "col:a;" or "col:d;" (first term first),
// ties in table order: a stable counting sort per term, from the last term to the first.
void sort_rows(FecCursor& cur, FecVtab& vt, const char* terms) {
    struct Term {
        size_t column;
        bool desc;
    };
    std::vector<Term> order;
    for (const char* p = terms; *p;) {
        char* next;
        const size_t col = std::strtoul(p, &next, 10);
        order.push_back({col, next[1] == 'd'});
        p = next + 3;
    }
    if (!cur.narrowed) {
        cur.rows.resize(vt.table->rows());
        for (size_t r = 0; r < cur.rows.size(); ++r) cur.rows[r] = static_cast<uint32_t>(r);
        cur.narrowed = true;
    }
    std::vector<uint32_t> sorted(cur.rows.size());
    for (size_t t = order.size(); t-- > 0;) {
        uint32_t count = 0;
        std::vector<uint32_t> rank = ranks(vt, order[t].column, cur.rows, count);
        if (order[t].desc)
            for (uint32_t& k : rank) k = count - 1 - k;
        std::vector<uint32_t> start(count + 1, 0);
        for (uint32_t k : rank) ++start[k + 1];
        for (size_t k = 1; k <= count; ++k) start[k] += start[k - 1];
        for (size_t i = 0; i < rank.size(); ++i) sorted[start[rank[i]]++] = cur.rows[i];
        cur.rows.swap(sorted);
    }
}

int x_filter(sqlite3_vtab_cursor* vcur, int argc, const char* plan, int, sqlite3_value** argv) {
    auto* cur = reinterpret_cast<FecCursor*>(vcur);
    auto* vt = reinterpret_cast<FecVtab*>(vcur->pVtab);
    const size_t rows = vt->table->rows();
    cur->narrowed = false;
    cur->rows.clear();
    const char* p = plan ? plan : "";
    for (int a = 0; a < argc && *p && *p != '|'; ++a) {
        char* next;
        const long col = std::strtol(p, &next, 10);
        const int op = static_cast<int>(std::strtol(next + 1, &next, 10));
        p = next + 1;
        const VColumn& c = vt->columns[static_cast<size_t>(col)];
        if (c.affinity == SqlAffinity::Textual)
            narrow_text(*cur, *c.column, op, argv[a], rows);
        else
            narrow_number(*cur, *c.column, op, argv[a], rows);
    }
    if (const char* order = std::strchr(plan ? plan : "", '|')) sort_rows(*cur, *vt, order + 1);
    cur->pos = 0;
    cur->end = cur->narrowed ? cur->rows.size() : rows;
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

int x_column(sqlite3_vtab_cursor* vcur, sqlite3_context* ctx, int i) {
    auto* cur = reinterpret_cast<FecCursor*>(vcur);
    const VColumn& vc = reinterpret_cast<FecVtab*>(vcur->pVtab)->columns[static_cast<size_t>(i)];
    const Column& c = *vc.column;
    const size_t row = cur->row();
    if (c.is_missing(row)) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    if (c.mixed()) {
        result_stored_cell(ctx, c.cell(row), vc.affinity);
        return SQLITE_OK;
    }
    switch (c.kind()) {
    case CellKind::String: {
        std::string_view t = c.dictionary().at(c.code(row));
        sqlite3_result_text(ctx, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
        break;
    }
    case CellKind::Number: {
        const double d = c.number(row);
        if (std::isnan(d))
            sqlite3_result_null(ctx);
        else // a real table keeps -0.0 as the whole number 0 and gives back 0.0
            sqlite3_result_double(ctx, d == 0 ? 0.0 : d);
        break;
    }
    case CellKind::Whole:
        sqlite3_result_int64(ctx, c.whole(row));
        break;
    default:
        result_stored_cell(ctx, c.cell(row), vc.affinity);
        break;
    }
    return SQLITE_OK;
}

int x_rowid(sqlite3_vtab_cursor* vcur, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(reinterpret_cast<FecCursor*>(vcur)->row()) + 1;
    return SQLITE_OK;
}

const sqlite3_module kModule = {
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
        ok = sqlite3_create_module_v2(db, "orvane_fec", &kModule, const_cast<FecTable*>(&table),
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
