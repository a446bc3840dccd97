/*
 * The writer and the reader of the plan text form a strict pair: the reader checks nothing and
 * steps over separators by fixed widths, so a change to one needs the same change in the other.
 */
#include "fec/sql/query_plan.h"

#include <cstdlib>

namespace orv::sql_vtab {

// Mask 5, an argument on column 2 with operator 4, a LIMIT and a descending sort on column 0 give
// "5#2:4;L;|0:d;".
std::string QueryPlan::encode() const {
    std::string text = std::to_string(columns_used) + "#";
    for (const Argument& a : arguments) {
        if (a.kind == Argument::limit)
            text += "L;";
        else if (a.kind == Argument::offset)
            text += "O;";
        else
            text += std::to_string(a.column) + ":" + std::to_string(a.op) + ";";
    }
    if (!order.empty()) {
        text += "|";
        for (const SortTerm& t : order) text += std::to_string(t.column) + (t.desc ? ":d;" : ":a;");
    }
    return text;
}

QueryPlan QueryPlan::decode(const char* text) {
    QueryPlan plan;
    char* next;
    plan.columns_used = std::strtoull(text, &next, 10);
    const char* p = next + 1;
    while (*p && *p != '|') {
        Argument a;
        if (*p == 'L' || *p == 'O') {
            a.kind = *p == 'L' ? Argument::limit : Argument::offset;
            p += 2;
        } else {
            a.column = std::strtoul(p, &next, 10);
            a.op = static_cast<int>(std::strtol(next + 1, &next, 10));
            p = next + 1;
        }
        plan.arguments.push_back(a);
    }
    if (*p == '|') {
        for (++p; *p;) {
            const size_t column = std::strtoul(p, &next, 10);
            plan.order.push_back({column, next[1] == 'd'});
            // `next` stopped on the ':', so this steps over three characters, ":d;" or ":a;".
            p = next + 3;
        }
    }
    return plan;
}

} // namespace orv::sql_vtab
