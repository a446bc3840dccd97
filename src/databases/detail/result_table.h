#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace orv {

struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool at_midnight() const { return hour == 0 && minute == 0 && second == 0; }
};

// A value as the driver types it. Texts are UTF-8.
using Cell = std::variant<std::monostate, std::string, std::int64_t, double, DateTime, bool>;

struct ResultTable {
    std::vector<std::string> columns;
    std::vector<std::vector<Cell>> rows; // each as long as `columns`
};

// Stacks `part` under `into`: the columns become the union in order of first appearance, and a
// row lacks nothing: a column its result did not have is empty.
void append_result(ResultTable& into, const ResultTable& part);

// The tab-separated UTF-8 text of a table, platform line ends.
std::string table_text(const ResultTable& table);

} // namespace orv
