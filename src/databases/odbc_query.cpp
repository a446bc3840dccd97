/*
 * Runs one SQL statement on an Access database through ODBC and returns the whole result as typed
 * cells. run_access_query builds the connection string, opens environment, connection and
 * statement in that order, derives a Kind for each column, then fetches row by row. Each value is
 * requested as text by read_text and converted by typed, which typed_driver_value also offers
 * without a connection. Destructors release the handles in reverse order, so early returns need no
 * cleanup of their own.
 */
#include "databases/detail/odbc_query.h"

#include <sql.h>
#include <sqlext.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace orv {

namespace {

// Owns one ODBC handle. Copying is deleted because two owners would free the same handle twice; a
// handle that was not allocated stays null and is skipped by the destructor.
struct Handle {
    SQLSMALLINT type;
    SQLHANDLE h = SQL_NULL_HANDLE;
    explicit Handle(SQLSMALLINT t) : type(t) {}
    ~Handle() {
        if (h != SQL_NULL_HANDLE) SQLFreeHandle(type, h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// Must be called while the handle is still alive, since the records belong to it. In
// run_access_query the reason is built before the return destroys the handles.
std::string diagnostic(SQLSMALLINT type, SQLHANDLE h) {
    std::string text;
    // ODBC numbers diagnostic records from 1. The loop joins at most seven and stops at the first
    // number that has no record.
    for (SQLSMALLINT i = 1; i < 8; ++i) {
        SQLCHAR state[6] = {0};
        SQLCHAR message[1024] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN r = SQLGetDiagRec(type, h, i, state, &native, message, sizeof message, &length);
        if (!SQL_SUCCEEDED(r)) break;
        if (!text.empty()) text += " ; ";
        text += "[" + std::string(reinterpret_cast<char*>(state)) + "] " +
                std::string(reinterpret_cast<char*>(message));
    }
    return text.empty() ? "échec sans diagnostic du pilote" : text;
}

enum class Kind { text, whole, fraction, datetime, boolean };

// Exact decimals become doubles like the floating types. Both the newer and the older date codes
// are listed, and a type not named here is kept as text.
Kind kind_of(SQLSMALLINT sql_type) {
    switch (sql_type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return Kind::whole;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return Kind::fraction;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
        return Kind::datetime;
    case SQL_BIT:
        return Kind::boolean;
    default:
        return Kind::text;
    }
}

// Reads a text column in pieces: memo fields have no useful upper bound.
bool read_text(SQLHSTMT st, SQLUSMALLINT col, Cell& cell, std::string& error) {
    std::string value;
    char buffer[4096];
    for (;;) {
        SQLLEN indicator = 0;
        // Repeated calls on one column return successive pieces. A 5000-byte text gives 4095 bytes
        // plus the terminator, then the remaining 905 with SQL_SUCCESS, which ends the loop.
        SQLRETURN r = SQLGetData(st, col, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        if (r == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(r)) {
            error = diagnostic(SQL_HANDLE_STMT, st);
            return false;
        }
        // A database null becomes the empty alternative, which keeps it distinct from a text of
        // length zero.
        if (indicator == SQL_NULL_DATA) {
            cell = std::monostate{};
            return true;
        }
        // The indicator tells how much was left before this call, not how much was copied. When it
        // reaches the buffer size or is unknown, the piece fills the buffer except for its
        // terminating zero.
        size_t got = (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer))
                         ? sizeof buffer - 1
                         : static_cast<size_t>(indicator);
        value.append(buffer, std::strlen(buffer) < got ? std::strlen(buffer) : got);
        if (r == SQL_SUCCESS) break;
    }
    cell = std::move(value);
    return true;
}

bool on_calendar(const DateTime& d) {
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.hour >= 0 &&
           d.hour < 24 && d.minute >= 0 && d.minute < 60 && d.second >= 0 && d.second < 62;
}

// What no calendar holds stays the driver's text rather than becoming a made-up date.
std::optional<DateTime> parse_datetime(const std::string& s) {
    DateTime d;
    char tail = 0;
    // The count of fields read tells the form: 3 is a date alone, 6 a date with time, and 7 a date
    // with time followed by one more character. "2024-03-05 10:20:30.000" gives 7 with '.', and
    // the fraction is dropped; another trailing character is refused.
    int n = std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d%c", &d.year, &d.month, &d.day, &d.hour,
                        &d.minute, &d.second, &tail);
    if ((n == 3 || n == 6 || (n == 7 && tail == '.')) && on_calendar(d)) return d;
    // A time-only value: the day zero of Access.
    DateTime t{1899, 12, 30, 0, 0, 0};
    // "10:20:30" stops the first scan after one field and matches here with 3. The search for '-'
    // keeps negative parts and incomplete dates out.
    n = std::sscanf(s.c_str(), "%d:%d:%d%c", &t.hour, &t.minute, &t.second, &tail);
    if (n == 3 && s.find('-') == std::string::npos && on_calendar(t)) return t;
    return {};
}

// The cell starts as the text itself, so a conversion that does not succeed leaves the driver's
// wording in place.
Cell typed(Kind kind, std::string s) {
    Cell cell = s;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    switch (kind) {
    case Kind::text:
        break;
    case Kind::whole: {
        std::int64_t v = 0;
        auto [end, ec] = std::from_chars(first, last, v);
        // The number must use up the whole text and fit in 64 bits: "12" becomes a number, while
        // "12a", an empty text or a value out of range stays text.
        if (ec == std::errc() && end == last) cell = v;
        break;
    }
    case Kind::fraction: {
        double v = 0;
        auto [end, ec] = std::from_chars(first, last, v);
        if (ec == std::errc() && end == last) cell = v;
        break;
    }
    case Kind::datetime:
        if (std::optional<DateTime> d = parse_datetime(s)) cell = *d;
        break;
    case Kind::boolean:
        // Access stores true as -1, so both spellings are accepted; any other text is left as it
        // is.
        if (s == "1" || s == "-1") cell = true;
        if (s == "0") cell = false;
        break;
    }
    return cell;
}

// Values are read as the driver writes them and typed from the column's SQL type: every driver
// can give text, while the binary forms drivers support vary.
bool read_cell(SQLHSTMT st, SQLUSMALLINT col, Kind kind, Cell& cell, std::string& error) {
    if (!read_text(st, col, cell, error)) return false;
    // typed takes its text by value, so the string inside the cell is copied before the assignment
    // replaces it. A null holds no string and is passed over.
    if (const auto* text = std::get_if<std::string>(&cell)) cell = typed(kind, *text);
    return true;
}

// The destructor body disconnects first, then the members are freed in reverse order, dbc before
// env. ODBC requires this sequence, so the order of the two handles matters.
struct Connection {
    Handle env{SQL_HANDLE_ENV};
    Handle dbc{SQL_HANDLE_DBC};
    bool connected = false;
    ~Connection() {
        if (connected) SQLDisconnect(dbc.h);
    }
};

} // namespace

Cell typed_driver_value(short sql_type, const std::string& text) {
    return typed(kind_of(sql_type), text);
}

std::optional<std::string> access_connection_string(const std::string& driver,
                                                    const std::string& database) {
    // The driver name is written between braces below, where a brace of its own would upset the
    // grouping.
    if (driver.find_first_of("{};") != std::string::npos) return {};
    std::string dbq = database;
    // A path such as "/d/a;b.accdb" is written as "DBQ={/d/a;b.accdb};", so its semicolon does not
    // end the attribute. A path with a closing brace is refused.
    if (dbq.find_first_of(";{}=") != std::string::npos || dbq.find(' ') == 0) {
        if (dbq.find('}') != std::string::npos) return {};
        dbq = "{" + dbq + "}";
    }
    return "DRIVER={" + driver + "};DBQ=" + dbq + ";";
}

QueryOutcome run_access_query(const std::string& driver, const std::filesystem::path& database,
                              const std::string& sql) {
    QueryOutcome out;
    // Clearing the table means that a failure during fetching does not hand back the rows read so
    // far.
    auto fail = [&](QueryOutcome::Failure f, std::string reason) {
        out.failure = f;
        out.reason = std::move(reason);
        out.table = {};
        return out;
    };
    std::optional<std::string> connection = access_connection_string(driver, database.string());
    if (!connection)
        return fail(QueryOutcome::Failure::connection,
                    "le nom du pilote ou le chemin contient une accolade");
    Connection c;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &c.env.h)))
        return fail(QueryOutcome::Failure::connection, "gestionnaire ODBC indisponible");
    // The ODBC version has to be set before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(c.env.h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, c.env.h, &c.dbc.h)))
        return fail(QueryOutcome::Failure::connection, diagnostic(SQL_HANDLE_ENV, c.env.h));
    // With SQL_DRIVER_NOPROMPT the driver opens no dialog, so the string must hold all that it
    // needs.
    SQLRETURN r = SQLDriverConnect(c.dbc.h, nullptr, reinterpret_cast<SQLCHAR*>(connection->data()),
                                   static_cast<SQLSMALLINT>(connection->size()), nullptr, 0,
                                   nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(r))
        return fail(QueryOutcome::Failure::connection, diagnostic(SQL_HANDLE_DBC, c.dbc.h));
    c.connected = true;

    // Declared after c, so the statement is freed before the connection is closed.
    Handle st(SQL_HANDLE_STMT);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc.h, &st.h)))
        return fail(QueryOutcome::Failure::query, diagnostic(SQL_HANDLE_DBC, c.dbc.h));
    std::string query = sql;
    r = SQLExecDirect(st.h, reinterpret_cast<SQLCHAR*>(query.data()),
                      static_cast<SQLINTEGER>(query.size()));
    // SQL_NO_DATA is not an error here: ODBC returns it for an update or delete that touched no
    // row.
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA)
        return fail(QueryOutcome::Failure::query, diagnostic(SQL_HANDLE_STMT, st.h));

    SQLSMALLINT count = 0;
    SQLNumResultCols(st.h, &count);
    std::vector<Kind> kinds;
    // ODBC columns count from 1 while kinds counts from 0, hence the i + 1 when cells are read.
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        SQLCHAR name[512] = {0};
        SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(SQLDescribeCol(st.h, i, name, sizeof name, &name_length, &type, &size,
                                          &digits, &nullable)))
            return fail(QueryOutcome::Failure::query, diagnostic(SQL_HANDLE_STMT, st.h));
        out.table.columns.emplace_back(reinterpret_cast<char*>(name));
        kinds.push_back(kind_of(type));
    }
    for (;;) {
        r = SQLFetch(st.h);
        if (r == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(r))
            return fail(QueryOutcome::Failure::query, diagnostic(SQL_HANDLE_STMT, st.h));
        // Sized from kinds, which gives each row as many cells as there are columns. Columns are
        // then read from left to right, an order that many drivers require.
        std::vector<Cell> row(kinds.size());
        for (size_t i = 0; i < kinds.size(); ++i) {
            std::string error;
            if (!read_cell(st.h, static_cast<SQLUSMALLINT>(i + 1), kinds[i], row[i], error))
                return fail(QueryOutcome::Failure::query, error);
        }
        out.table.rows.push_back(std::move(row));
    }
    return out;
}

} // namespace orv
