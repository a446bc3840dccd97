/*
 * Writes a query result to an .xlsx file with libxlsxwriter: the rows go on sheet DONNEES under a
 * formatted header, the query text on sheet SOURCE. Cells are dispatched on the type they hold,
 * and the first write error is kept and returned once the workbook is closed. write_access_export
 * passes a temporary path and takes care of renaming or removing the file.
 */
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <xlsxwriter.h>

#include "base/unicode.h"
#include "databases/detail/access_export.h"

namespace orv {

namespace {

// The stored value itself is rounded, from the double's exact value, to two decimals.
double two_decimals(double d) {
    if (!std::isfinite(d)) return d;
    // The largest double has 309 digits before the point; with sign, point and two decimals that
    // makes 313 characters, so 400 is enough. One byte is held back for the terminator strtod
    // needs.
    char buf[400];
    // 2.675 is stored slightly below that value, so it becomes 2.67, not 2.68.
    auto res = std::to_chars(buf, buf + sizeof buf - 1, d, std::chars_format::fixed, 2);
    if (res.ec != std::errc()) return d;
    *res.ptr = '\0';
    return std::strtod(buf, nullptr);
}

lxw_datetime excel_datetime(const DateTime& d) {
    return lxw_datetime{d.year, d.month, d.day, d.hour, d.minute, static_cast<double>(d.second)};
}

} // namespace

std::optional<Text> write_access_workbook(const ResultTable& table, const std::string& query,
                                          const std::filesystem::path& path) {
    lxw_workbook_options options{};
    // In this mode a row is flushed once a later one starts, so cells must be written in ascending
    // row order: header first, then the data.
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    if (!wb) return Text(U"classeur impossible à créer");
    lxw_error error = LXW_NO_ERROR;
    auto keep = [&](lxw_error e) {
        if (error == LXW_NO_ERROR) error = e;
    };
    lxw_format* header = workbook_add_format(wb);
    format_set_bold(header);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_align(header, LXW_ALIGN_CENTER);
    format_set_align(header, LXW_ALIGN_VERTICAL_TOP);
    lxw_format* datetime = workbook_add_format(wb);
    format_set_num_format(datetime, "yyyy-mm-dd hh:mm:ss");

    lxw_worksheet* data = workbook_add_worksheet(wb, "DONNEES");
    lxw_worksheet* source = workbook_add_worksheet(wb, "SOURCE");
    if (!data || !source) {
        // Closing is also what frees the workbook, so the early returns after its creation go
        // through it.
        workbook_close(wb);
        return Text(U"feuille impossible à créer");
    }
    for (size_t c = 0; c < table.columns.size() && c < LXW_COL_MAX; ++c)
        keep(worksheet_write_string(data, 0, static_cast<lxw_col_t>(c), table.columns[c].c_str(),
                                    header));
    // The header takes one row, so at most LXW_ROW_MAX - 1 data rows fit.
    if (table.rows.size() + 1 > LXW_ROW_MAX || table.columns.size() > LXW_COL_MAX) {
        workbook_close(wb);
        return Text(U"résultat trop grand pour une feuille de classeur");
    }
    for (size_t r = 0; r < table.rows.size(); ++r) {
        auto row = static_cast<lxw_row_t>(r + 1);
        for (size_t c = 0; c < table.rows[r].size(); ++c) {
            auto col = static_cast<lxw_col_t>(c);
            const Cell& cell = table.rows[r][c];
            // An empty string, a non-finite double or a type not tested here leaves its cell
            // unwritten.
            if (const auto* s = std::get_if<std::string>(&cell)) {
                if (!s->empty()) keep(worksheet_write_string(data, row, col, s->c_str(), nullptr));
            } else if (const auto* i = std::get_if<std::int64_t>(&cell)) {
                keep(worksheet_write_number(data, row, col, static_cast<double>(*i), nullptr));
            } else if (const auto* d = std::get_if<double>(&cell)) {
                if (std::isfinite(*d))
                    keep(worksheet_write_number(data, row, col, two_decimals(*d), nullptr));
            } else if (const auto* t = std::get_if<DateTime>(&cell)) {
                lxw_datetime dt = excel_datetime(*t);
                keep(worksheet_write_datetime(data, row, col, &dt, datetime));
            } else if (const auto* b = std::get_if<bool>(&cell)) {
                keep(worksheet_write_boolean(data, row, col, *b, nullptr));
            }
        }
    }
    keep(worksheet_write_string(source, 0, 0, query.c_str(), nullptr));
    lxw_error closed = workbook_close(wb);
    // A cell error recorded earlier outranks the one from closing.
    if (error == LXW_NO_ERROR) error = closed;
    if (error != LXW_NO_ERROR)
        return U"écriture du classeur impossible (code " +
               from_ascii(std::to_string(static_cast<int>(error))) + U")";
    return std::nullopt;
}

} // namespace orv
