#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "databases/detail/result_table.h"

namespace orv {

struct QueryOutcome {
    enum class Failure { none, connection, query };
    Failure failure = Failure::none;
    std::string reason; // the driver's diagnostic, UTF-8
    ResultTable table;
};

// Opens `database` with the named ODBC driver, runs `sql`, reads the whole typed result and
// closes the connection, whatever happens.
QueryOutcome run_access_query(const std::string& driver, const std::filesystem::path& database,
                              const std::string& sql);

// A value as the driver wrote it in text, typed by its column's SQL type (SQL_INTEGER, …);
// text that does not read as that type stays text.
Cell typed_driver_value(short sql_type, const std::string& text);

// "DRIVER={driver};DBQ=path;" with the path braced when it holds a character that would end the
// attribute, so that a file name never adds attributes of its own. Nothing when the driver name
// or the path cannot be written safely.
std::optional<std::string> access_connection_string(const std::string& driver,
                                                    const std::string& database);

} // namespace orv
