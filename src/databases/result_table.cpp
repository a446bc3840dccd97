/*
 * Stacks query results whose columns may differ and renders a table as tab-separated text.
 * table_text first studies each column as a whole, because the way a number or date is written
 * depends on its neighbours, then writes the headings and the rows with the chosen forms. Both
 * halves rely on rows being as long as the column list; append_result keeps that true by widening
 * old rows whenever it adds a column.
 */
#include "databases/detail/result_table.h"

#include <algorithm>
#include <cstdio>

#include "engine/text_form.h"

namespace orv {

namespace {

#ifdef _WIN32
constexpr const char* line_end = "\r\n";
#else
constexpr const char* line_end = "\n";
#endif

struct ColumnForm {
    bool wholes_as_fractions = false;
    bool dates_only = true;
};

// One date with a time makes the whole column show times, and one empty cell beside a whole number
// sends its whole numbers through double_text_form. The row is indexed unchecked, so it must reach
// this column.
ColumnForm column_form(const ResultTable& t, size_t col) {
    bool has_empty = false, has_whole = false;
    ColumnForm form;
    for (const auto& row : t.rows) {
        const Cell& c = row[col];
        if (std::holds_alternative<std::monostate>(c)) has_empty = true;
        if (std::holds_alternative<std::int64_t>(c)) has_whole = true;
        if (const auto* d = std::get_if<DateTime>(&c); d && !d->at_midnight())
            form.dates_only = false;
    }
    // A whole-number column with gaps reads as fractional numbers, as a data frame would show it.
    form.wholes_as_fractions = has_whole && has_empty;
    return form;
}

std::string two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string date_text(const DateTime& d, bool date_only) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", d.year);
    std::string s = std::string(buf) + "-" + two(d.month) + "-" + two(d.day);
    if (!date_only) s += " " + two(d.hour) + ":" + two(d.minute) + ":" + two(d.second);
    return s;
}

std::string cell_text(const Cell& c, const ColumnForm& form) {
    // Holds one overload for each alternative of Cell, and std::visit picks by the type held. The
    // form matters for whole numbers and dates alone.
    struct {
        const ColumnForm& form;
        std::string operator()(std::monostate) const { return ""; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(std::int64_t v) const {
            return form.wholes_as_fractions ? double_text_form(static_cast<double>(v))
                                            : std::to_string(v);
        }
        std::string operator()(double v) const { return double_text_form(v); }
        std::string operator()(const DateTime& d) const { return date_text(d, form.dates_only); }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
    } visitor{form};
    return std::visit(visitor, c);
}

// A text with a tab, quote or line break is wrapped in quotes and its quotes are doubled, so a"b
// becomes "a""b" and cannot split a row or column.
std::string field(const std::string& s) {
    if (s.find_first_of("\t\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace

void append_result(ResultTable& into, const ResultTable& part) {
    // Maps each column of part to its position in into. With A, B in into and B, C in part it
    // becomes 1, 2: old rows gain an empty C, and a new row (b, c) is stored as (empty, b, c).
    std::vector<size_t> where;
    for (const std::string& name : part.columns) {
        auto it = std::find(into.columns.begin(), into.columns.end(), name);
        if (it == into.columns.end()) {
            into.columns.push_back(name);
            for (auto& row : into.rows) row.emplace_back();
            where.push_back(into.columns.size() - 1);
        } else {
            where.push_back(static_cast<size_t>(it - into.columns.begin()));
        }
    }
    for (const auto& row : part.rows) {
        std::vector<Cell> stacked(into.columns.size());
        for (size_t i = 0; i < row.size() && i < where.size(); ++i) stacked[where[i]] = row[i];
        into.rows.push_back(std::move(stacked));
    }
}

std::string table_text(const ResultTable& t) {
    std::vector<ColumnForm> forms;
    // The forms must be complete before the first row is written, since a later row can change how
    // an earlier one looks.
    for (size_t c = 0; c < t.columns.size(); ++c) forms.push_back(column_form(t, c));
    std::string out;
    for (size_t c = 0; c < t.columns.size(); ++c) {
        if (c) out += '\t';
        out += field(t.columns[c]);
    }
    out += line_end;
    for (const auto& row : t.rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c) out += '\t';
            out += field(cell_text(row[c], forms[c]));
        }
        out += line_end;
    }
    return out;
}

} // namespace orv
