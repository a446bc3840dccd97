#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the virtual table's planner chose for one query, handed by SQLite from the choice
// (xBestIndex) to the reading (xFilter) as the one text it carries between them (and shows in
// EXPLAIN QUERY PLAN): "{columns used}#", then one term per argument ("{column}:{operator};",
// "L;" for the LIMIT, "O;" for the OFFSET), then, when the rows are handed over sorted, "|" and
// "{column}:a;" or "{column}:d;" per sort term.

namespace orv::sql_vtab {

struct SortTerm {
    size_t column = 0;
    bool desc = false;
    bool operator==(const SortTerm&) const = default;
};

struct QueryPlan {
    // One per argument SQLite passes to the reading, in their order.
    struct Argument {
        enum Kind : uint8_t { narrowing, limit, offset };
        Kind kind = narrowing;
        size_t column = 0; // a narrowing's column and SQLite's operator
        int op = 0;
        bool operator==(const Argument&) const = default;
    };
    uint64_t columns_used = 0; // SQLite's colUsed mask
    std::vector<Argument> arguments;
    std::vector<SortTerm> order; // empty when SQLite sorts the rows itself

    std::string encode() const;
    // The plan that `encode` wrote as `text`.
    static QueryPlan decode(const char* text);
    bool operator==(const QueryPlan&) const = default;
};

} // namespace orv::sql_vtab
