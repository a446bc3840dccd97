#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include <xlsxwriter.h>

#include "fec/fec_table.h"

// The analysis workbook's lists of lines (every column of some lines), which hold nearly all of
// its cells. Going through the library cell by cell cost more than the rest of the load's
// writing, so their sheets' XML is written here, exactly as the library writes a sheet in
// constant-memory mode, and put in the package in place of the empty sheets the library wrote.
namespace orv {

class ListSheet {
  public:
    // The header row (the columns' names) then one row per line of `lines`, in that order.
    ListSheet(const FecTable& table, std::vector<size_t> lines);

    // What the library would have answered to the first cell it refuses (a text of more than
    // 32 767 characters, a row past the sheet's last), as it would have answered it.
    lxw_error error() const { return error_; }

    // The sheet's XML, a piece at a time: `sink` receives each piece once `out` holds about
    // `piece` bytes (and the rest at the end), and empties `out`; false from it stops.
    template <class Sink> bool write(std::string& out, size_t piece, Sink&& sink) const {
        size_t line = 0;
        while (true) {
            const bool more = write_rows(out, line, piece);
            if (!sink(out)) return false;
            if (!more) return true;
        }
    }

  private:
    void measure();
    bool quick_measure();
    void full_measure();
    bool write_rows(std::string& out, size_t& next, size_t piece) const;
    void row(std::string& out, size_t sheet_row, const Cell* cells) const;
    void cell(std::string& out, size_t sheet_row, size_t col, const Cell& c) const;

    const FecTable& table_;
    std::vector<size_t> lines_;
    std::vector<std::string> letters_; // "A", "B", … "AN": each column's name in a reference
    lxw_error error_ = LXW_NO_ERROR;
    bool any_ = false;
    size_t row_min_ = 0, row_max_ = 0, col_min_ = 0, col_max_ = 0;
};

// The package the library wrote at `path`, its entries `xl/worksheets/sheetN.xml` for each
// (N, sheet) of `sheets` replaced by that sheet's XML, every other entry kept byte for byte
// (compressed as it was). The library's code for a failure to write a package otherwise.
lxw_error replace_list_sheets(const std::filesystem::path& path,
                              const std::vector<std::pair<size_t, const ListSheet*>>& sheets);

} // namespace orv
