#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "fec/workbook/workbook_list.h"

// The lists' cells are written as text straight into the package: what the library did for each
// cell (a node allocated and sorted into its row, printf for every number, a temporary file
// written then read back, deflate at its default level) was most of the workbook's time.

namespace orv {

namespace {

constexpr size_t max_text = 32767; // characters a cell may hold, as the library counts them
constexpr size_t block_lines = 64;

// The library counts a text's characters as its bytes that do not continue a UTF-8 sequence.
size_t utf8_length(std::string_view s) {
    size_t n = 0;
    for (char b : s) n += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
    return n;
}

bool written(const Cell& c) {
    switch (c.kind) {
    case CellKind::Missing:
        return false;
    case CellKind::String:
        return !c.text.empty();
    case CellKind::Number:
        return std::isfinite(c.number);
    case CellKind::Whole:
    case CellKind::Date:
        return true;
    }
    return false;
}

std::string column_letters(size_t col) {
    std::string s;
    for (size_t n = col + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), char('A' + (n - 1) % 26));
    return s;
}

void append_number(std::string& out, double d) {
    // The library prints numbers with "%.16G"; to_chars with a precision is that conversion,
    // without the locale and far faster.
    char b[40];
    char* end = std::to_chars(b, b + sizeof b, d, std::chars_format::general, 16).ptr;
    for (char* p = b; p != end; ++p)
        if (*p == 'e') *p = 'E';
    out.append(b, static_cast<size_t>(end - b));
}

// Control characters become "_xHHHH_" (tab and line feed kept), then &, < and > their entities.
void append_escaped(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (char ch : s) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if (b < 0x20 && b != '\t' && b != '\n') {
            const char code[] = {'_', 'x', '0', '0', hex[b >> 4], hex[b & 15], '_'};
            out.append(code, sizeof code);
        } else if (ch == '&') {
            out += "&amp;";
        } else if (ch == '<') {
            out += "&lt;";
        } else if (ch == '>') {
            out += "&gt;";
        } else {
            out += ch;
        }
    }
}

bool c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

ListSheet::ListSheet(const FecTable& table, std::vector<size_t> lines)
    : table_(table), lines_(std::move(lines)) {
    for (size_t c = 0; c < table_.columns().size(); ++c) letters_.push_back(column_letters(c));
    measure();
}

// The sheet's extent, which its XML gives before any cell, and the first cell the library would
// refuse, in the order it would have been given them.
void ListSheet::measure() {
    if (!quick_measure()) full_measure();
}

// Nearly always every column is named, no text is too long for a cell and the sheet has rows to
// spare: the header then spans every column, and only the last row holding a cell is looked for,
// from the end, rather than every cell read twice.
bool ListSheet::quick_measure() {
    const auto& columns = table_.columns();
    if (columns.empty() || columns.size() > LXW_COL_MAX || lines_.size() >= LXW_ROW_MAX)
        return false;
    for (const Column& c : columns) {
        if (c.name().empty() || c.name().size() > max_text) return false;
        const Dictionary& texts = c.dictionary();
        for (uint32_t code = 0; code < texts.size(); ++code)
            if (texts.at(code).size() > max_text) return false;
    }
    any_ = true;
    col_max_ = columns.size() - 1;
    for (size_t k = lines_.size(); k > 0 && row_max_ == 0; --k)
        for (const Column& c : columns)
            if (written(c.cell(lines_[k - 1]))) {
                row_max_ = k;
                break;
            }
    return true;
}

void ListSheet::full_measure() {
    const auto& columns = table_.columns();
    auto take = [&](size_t row, size_t col, const Cell& v) {
        if (row >= LXW_ROW_MAX || col >= LXW_COL_MAX) {
            error_ = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
            return false;
        }
        if (v.kind == CellKind::String && v.text.size() > max_text &&
            utf8_length(v.text) > max_text) {
            error_ = LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED;
            return false;
        }
        if (!any_) {
            row_min_ = row_max_ = row;
            col_min_ = col_max_ = col;
            any_ = true;
        }
        row_min_ = std::min(row_min_, row);
        row_max_ = std::max(row_max_, row);
        col_min_ = std::min(col_min_, col);
        col_max_ = std::max(col_max_, col);
        return true;
    };
    for (size_t c = 0; c < columns.size(); ++c) {
        Cell name;
        name.kind = CellKind::String;
        name.text = columns[c].name();
        if (written(name) && !take(0, c, name)) return;
    }
    for (size_t k = 0; k < lines_.size(); ++k)
        for (size_t c = 0; c < columns.size(); ++c) {
            const Cell v = columns[c].cell(lines_[k]);
            if (written(v) && !take(k + 1, c, v)) return;
        }
}

void ListSheet::cell(std::string& out, size_t sheet_row, size_t col, const Cell& v) const {
    char digits[24];
    const auto row_end = std::to_chars(digits, digits + sizeof digits, sheet_row + 1).ptr;
    out += "<c r=\"";
    out += letters_[col];
    out.append(digits, static_cast<size_t>(row_end - digits));
    if (v.kind == CellKind::Number || v.kind == CellKind::Whole) {
        out += "\"><v>";
        append_number(out,
                      v.kind == CellKind::Number ? v.number + 0.0 : static_cast<double>(v.whole));
        out += "</v></c>";
        return;
    }
    char date[16];
    std::string_view text = v.text;
    if (v.kind == CellKind::Date) {
        int y;
        unsigned m, d;
        civil_from_days(v.date, y, m, d);
        const int n = std::snprintf(date, sizeof date, "%04d-%02u-%02u", y, m, d);
        text = std::string_view(date, static_cast<size_t>(std::clamp(n, 0, 15)));
    }
    out += "\" t=\"inlineStr\"><is><t";
    const size_t open = out.size();
    out += '>';
    append_escaped(out, text);
    // Leading or trailing white space is kept only when the cell says so.
    if (c_space(out[open + 1]) || c_space(out.back())) out.insert(open, " xml:space=\"preserve\"");
    out += "</t></is></c>";
}

void ListSheet::row(std::string& out, size_t sheet_row, const Cell* cells) const {
    const size_t start = out.size();
    out += "<row r=\"";
    out += std::to_string(sheet_row + 1);
    out += "\">";
    const size_t empty = out.size();
    for (size_t c = 0; c < letters_.size(); ++c)
        if (written(cells[c])) cell(out, sheet_row, c, cells[c]);
    if (out.size() == empty)
        out.resize(start);
    else
        out += "</row>";
}

bool ListSheet::write_rows(std::string& out, size_t& next, size_t piece) const {
    const auto& columns = table_.columns();
    const size_t rows = lines_.size() + 1;
    if (next == 0) {
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
               "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
               "<dimension ref=\"";
        if (!any_) {
            out += "A1";
        } else {
            out += letters_[col_min_];
            out += std::to_string(row_min_ + 1);
            if (row_min_ != row_max_ || col_min_ != col_max_) {
                out += ':';
                out += letters_[col_max_];
                out += std::to_string(row_max_ + 1);
            }
        }
        out += "\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetFormatPr "
               "defaultRowHeight=\"15\"/>";
        out += any_ ? "<sheetData>" : "<sheetData/>";
    }
    const size_t width = columns.size();
    const size_t last = any_ ? row_max_ : 0; // rows past it hold no cell
    std::vector<Cell> block;
    while (any_ && next <= last && out.size() < piece) {
        const size_t count = next == 0 ? 1 : std::min(block_lines, last + 1 - next);
        block.assign(count * width, Cell{});
        if (next == 0) {
            for (size_t c = 0; c < width; ++c) {
                block[c].kind = CellKind::String;
                block[c].text = columns[c].name();
            }
        } else {
            // Column by column: the lines are far apart in the table, and reading one column's
            // cells in a row lets the processor fetch several of them at once.
            for (size_t c = 0; c < width; ++c)
                for (size_t k = 0; k < count; ++k)
                    block[k * width + c] = columns[c].cell(lines_[next - 1 + k]);
        }
        for (size_t k = 0; k < count; ++k) row(out, next + k, &block[k * width]);
        next += count;
    }
    if (any_ && next <= last) return true;
    next = rows;
    if (any_) out += "</sheetData>";
    out += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
           "footer=\"0.3\"/></worksheet>";
    return false;
}

} // namespace orv
