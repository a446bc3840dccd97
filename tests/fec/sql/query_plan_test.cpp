#include <gtest/gtest.h>

#include <sqlite3.h>

#include "fec/sql/query_plan.h"

using namespace orv::sql_vtab;

namespace {

using Arg = QueryPlan::Argument;

// Each plan is held to its text, which a reader of EXPLAIN QUERY PLAN can follow, and to itself
// read back.
TEST(QueryPlanTest, EncodesAsBeforeAndReadsBackWhole) {
    const struct {
        QueryPlan plan;
        const char* text;
    } cases[] = {
        {{}, "0#"},
        {{~uint64_t(0), {}, {}}, "18446744073709551615#"},
        {{5, {{Arg::narrowing, 3, SQLITE_INDEX_CONSTRAINT_EQ}}, {}}, "5#3:2;"},
        {{12,
          {{Arg::narrowing, 0, SQLITE_INDEX_CONSTRAINT_GE},
           {Arg::narrowing, 41, SQLITE_INDEX_CONSTRAINT_LT},
           {Arg::limit},
           {Arg::offset}},
          {}},
         "12#0:32;41:16;L;O;"},
        {{7, {}, {{4, false}, {1, true}}}, "7#|4:a;1:d;"},
        {{(uint64_t(1) << 63) | 1,
          {{Arg::limit}, {Arg::narrowing, 120, SQLITE_INDEX_CONSTRAINT_GT}},
          {{120, true}}},
         "9223372036854775809#L;120:4;|120:d;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.plan.encode(), c.text);
        EXPECT_EQ(QueryPlan::decode(c.text), c.plan) << c.text;
    }
}

} // namespace
