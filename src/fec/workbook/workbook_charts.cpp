/*
 * Adds up the ledger's balances by month, lays the totals out as a table and draws two charts over
 * it. monthly_figures sums the lines by period code, then spreads those sums over an unbroken run
 * of months. write_chart_sheet puts that run on a new sheet through ChartSheet, which passes calls
 * to the library and remembers the first error. Cells go in by increasing row, as the library's
 * constant-memory mode requires, and the charts come last because their ranges need the number of
 * the table's last row.
 */
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>

#include "fec/workbook/workbook_charts.h"

// The chart sheet of the analysis workbook: what an auditor would rather see than read. Its
// table is written first, then native charts that point at it, so that a reader who edits a
// figure sees the chart follow.

namespace orv {

namespace {

// Both the worksheet and the ranges of the charts' series take their name from here; a series
// naming another sheet would not find the table.
constexpr const char* sheet_name = "GRAPHIQUES";

// "2023/01" (the AAAAMM column, taken from EcritureDate) as a count of months; -1 otherwise.
int month_index(std::string_view text) {
    // Consecutive months differ by one even across a year's end: "2023/12" gives 2023 * 12 + 11 =
    // 24287 and "2024/01" gives 24288.
    if (text.size() != 7 || text[4] != '/') return -1;
    int year = 0, month = 0;
    // from_chars stops at the first character it can't use, so comparing the end pointer refuses a
    // partly numeric year such as "20a3".
    if (std::from_chars(text.data(), text.data() + 4, year).ptr != text.data() + 4) return -1;
    if (std::from_chars(text.data() + 5, text.data() + 7, month).ptr != text.data() + 7) return -1;
    if (month < 1 || month > 12) return -1;
    return year * 12 + month - 1;
}

// Totals of one period code or of one month. Revenue is stored with its sign already turned, and
// tresorerie is the month's movement alone, not yet the running balance.
struct Sums {
    double charges = 0, produits = 0, tresorerie = 0;
};

// Accepts a null pointer, so the result of find can be passed unchecked. Only columns that pass
// are read through their codes below.
bool dictionary_column(const Column* c) {
    return c && c->kind() == CellKind::String && !c->mixed();
}

} // namespace

MonthlyFigures monthly_figures(const FecTable& t) {
    MonthlyFigures out;
    const Column* period = t.find("AAAAMM");
    const Column* compte = t.find("CompteNum");
    const Column* solde = t.find("Solde");
    // If one of the three columns can't be used, no month is returned and all lines count as
    // undated, which leads write_chart_sheet to its message without charts.
    if (!dictionary_column(period) || !dictionary_column(compte) || !solde ||
        solde->kind() != CellKind::Number || solde->mixed()) {
        out.undated_lines = t.rows();
        return out;
    }
    // The class of each distinct account and the month of each distinct period, once each; the
    // lines then only add to the sums of their period's code.
    const Dictionary& accounts = compte->dictionary();
    // Holds the digit as a character ('6', not 6); 0 marks an empty account or one outside classes
    // 5 to 7, which the switch ignores.
    std::vector<uint8_t> account_class(accounts.size(), 0);
    for (uint32_t c = 0; c < accounts.size(); ++c) {
        std::string_view s = accounts.at(c);
        if (!s.empty() && s[0] >= '5' && s[0] <= '7') account_class[c] = static_cast<uint8_t>(s[0]);
    }
    const Dictionary& periods = period->dictionary();
    std::vector<Sums> by_code(periods.size());
    std::vector<uint8_t> code_used(periods.size(), 0);
    for (size_t row = 0; row < t.rows(); ++row) {
        if (period->is_missing(row)) {
            ++out.undated_lines;
            continue;
        }
        const uint32_t p = period->code(row);
        // Set before the amount is looked at, so a month whose lines all lack a usable Solde still
        // counts in the range, with zeros.
        code_used[p] = 1;
        if (solde->is_missing(row) || compte->is_missing(row)) continue;
        const double s = solde->number(row);
        // A single NaN would spoil its month's sum and, through the running cash, every later
        // month.
        if (std::isnan(s)) continue;
        switch (account_class[compte->code(row)]) {
        case '5':
            by_code[p].tresorerie += s;
            break;
        case '6':
            by_code[p].charges += s;
            break;
        case '7':
            // Solde is debit minus credit, so a sale credited for 1000 arrives as -1000 and adds
            // 1000 to revenue.
            by_code[p].produits -= s;
            break;
        default:
            break;
        }
    }
    // The bounds start inverted: if no used period can be read as a month, first stays above last
    // and the function returns without months.
    int first = INT_MAX, last = INT_MIN;
    for (uint32_t p = 0; p < periods.size(); ++p) {
        if (!code_used[p]) continue;
        const int m = month_index(periods.at(p));
        if (m < 0) continue;
        first = std::min(first, m);
        last = std::max(last, m);
    }
    if (first > last) return out;
    // From 2023/11 to 2024/02 this makes 4 entries, all zero at first; a month without lines
    // simply keeps its zeros.
    std::vector<Sums> months(static_cast<size_t>(last - first + 1));
    for (uint32_t p = 0; p < periods.size(); ++p) {
        const int m = code_used[p] ? month_index(periods.at(p)) : -1;
        if (m < 0) continue;
        Sums& into = months[static_cast<size_t>(m - first)];
        into.charges += by_code[p].charges;
        into.produits += by_code[p].produits;
        into.tresorerie += by_code[p].tresorerie;
    }
    out.months.reserve(months.size());
    double cash = 0;
    for (size_t k = 0; k < months.size(); ++k) {
        const int m = first + static_cast<int>(k);
        // Movements of 100, 0 and -30 give month-end balances of 100, 100 and 70. The balance
        // starts from zero at the first month.
        cash += months[k].tresorerie;
        // -0.0 would show as "-0,00" in a spreadsheet.
        out.months.push_back(
            {m / 12, m % 12 + 1, months[k].charges + 0.0, months[k].produits + 0.0, cash + 0.0});
    }
    return out;
}

namespace {

// Borrows the workbook and the sheet without freeing them. A failed call doesn't stop the ones
// after it, so callers check error() once at the end.
class ChartSheet {
  public:
    ChartSheet(lxw_workbook* book, lxw_worksheet* sheet) : book_(book), ws_(sheet) {}

    void text(lxw_row_t row, lxw_col_t col, const std::string& s, lxw_format* f = nullptr) {
        keep(worksheet_write_string(ws_, row, col, s.c_str(), f));
    }
    void date(lxw_row_t row, lxw_col_t col, int year, int month, lxw_format* f) {
        lxw_datetime first{};
        first.year = year;
        first.month = month;
        first.day = 1;
        keep(worksheet_write_datetime(ws_, row, col, &first, f));
    }
    void number(lxw_row_t row, lxw_col_t col, double d, lxw_format* f) {
        // An infinite or NaN amount leaves its cell empty and isn't reported as an error.
        if (std::isfinite(d)) keep(worksheet_write_number(ws_, row, col, d, f));
    }
    void keep(lxw_error e) {
        if (e && !error_) error_ = e;
    }
    lxw_error error() const { return error_; }

    // A series whose name, categories and values are cells of the table (rows 1 to `last`).
    lxw_chart_series* series(lxw_chart* chart, lxw_col_t col, lxw_row_t last) {
        lxw_chart_series* s = chart_add_series(chart, nullptr, nullptr);
        if (!s) {
            keep(LXW_ERROR_MEMORY_MALLOC_FAILED);
            return nullptr;
        }
        // Arguments run first row, first column, last row, last column, counted from 0: with 3
        // months, last is 3 and the categories are A2:A4.
        chart_series_set_categories(s, sheet_name, 1, 0, last, 0);
        chart_series_set_values(s, sheet_name, 1, col, last, col);
        chart_series_set_name_range(s, sheet_name, 0, col);
        return s;
    }

    void insert(lxw_chart* chart, lxw_row_t row, lxw_col_t col, const char* description) {
        lxw_chart_options options{};
        options.x_scale = 1.5;
        options.y_scale = 1.2;
        options.description = const_cast<char*>(description);
        keep(worksheet_insert_chart_opt(ws_, row, col, chart, &options));
    }

    // Returns null after recording the error, so the caller only has to skip that chart.
    lxw_chart* chart(uint8_t type, const char* title) {
        lxw_chart* c = workbook_add_chart(book_, type);
        if (!c) {
            keep(LXW_ERROR_MEMORY_MALLOC_FAILED);
            return nullptr;
        }
        chart_title_set_name(c, title);
        chart_legend_set_position(c, LXW_CHART_LEGEND_BOTTOM);
        chart_axis_set_num_format(c->y_axis, "#,##0");
        chart_axis_set_num_format(c->x_axis, "mm/yyyy");
        return c;
    }

  private:
    lxw_workbook* book_;
    lxw_worksheet* ws_;
    lxw_error error_ = LXW_NO_ERROR;
};

// Needs at least one month: with `last` at 0 the ranges would end above their first row.
void add_charts(ChartSheet& sheet, lxw_row_t last) {
    if (lxw_chart* bars = sheet.chart(LXW_CHART_COLUMN, "Charges et produits par mois")) {
        lxw_chart_fill red{};
        red.color = 0xC0504D;
        lxw_chart_fill green{};
        green.color = 0x4E9A06;
        if (lxw_chart_series* s = sheet.series(bars, 1, last)) chart_series_set_fill(s, &red);
        if (lxw_chart_series* s = sheet.series(bars, 2, last)) chart_series_set_fill(s, &green);
        sheet.insert(bars, 1, 5, "Charges (classe 6) et produits (classe 7) de chaque mois");
    }
    if (lxw_chart* line = sheet.chart(LXW_CHART_LINE, "Trésorerie en fin de mois (classe 5)")) {
        lxw_chart_line blue{};
        blue.color = 0x1F4E79;
        blue.width = 2.25;
        if (lxw_chart_series* s = sheet.series(line, 3, last)) {
            chart_series_set_line(s, &blue);
            chart_series_set_marker_type(s, LXW_CHART_MARKER_CIRCLE);
        }
        // The library's default chart is 288 pixels high, so the first one takes 288 * 1.2 = 346,
        // about 17 rows of 20 pixels. Starting at row 1, it ends before row 20.
        sheet.insert(line, 20, 5, "Solde cumulé des comptes de classe 5 à la fin de chaque mois");
    }
}

} // namespace

lxw_error write_chart_sheet(lxw_workbook* book, const FecTable& lines) {
    const MonthlyFigures figures = monthly_figures(lines);
    lxw_worksheet* ws = workbook_add_worksheet(book, sheet_name);
    if (!ws) return LXW_ERROR_MEMORY_MALLOC_FAILED;
    ChartSheet sheet(book, ws);
    lxw_format* amount = workbook_add_format(book);
    // Months are dates (the first of the month) rather than texts: in constant-memory mode the
    // charts carry no cached labels, and a spreadsheet program reads numeric categories back
    // from the cells where text ones might come out as 1, 2, 3…
    lxw_format* month = workbook_add_format(book);
    if (!amount || !month) return LXW_ERROR_MEMORY_MALLOC_FAILED;
    format_set_num_format(amount, "#,##0.00");
    format_set_num_format(month, "mm/yyyy");
    sheet.keep(worksheet_set_column(ws, 0, 0, 10, nullptr));
    sheet.keep(worksheet_set_column(ws, 1, 3, 22, nullptr));

    const char* head[] = {"Mois", "Charges (classe 6)", "Produits (classe 7)",
                          "Trésorerie fin de mois (classe 5)"};
    for (lxw_col_t c = 0; c < 4; ++c) sheet.text(0, c, head[c]);
    lxw_row_t row = 1;
    for (const MonthFigures& m : figures.months) {
        sheet.date(row, 0, m.year, m.month, month);
        sheet.number(row, 1, m.charges, amount);
        sheet.number(row, 2, m.produits, amount);
        sheet.number(row, 3, m.tresorerie, amount);
        ++row;
    }
    // With 12 months the table fills rows 1 to 12 and `last` is 12; the next line then leaves row
    // 13 blank and the notes start at row 14.
    const lxw_row_t last = row - 1;
    row += 1;
    sheet.text(row++, 0,
               "Mois de EcritureDate. Charges : débit − crédit des comptes commençant par 6 ; "
               "produits : crédit − débit des comptes commençant par 7.");
    sheet.text(row++, 0,
               "Trésorerie : débit − crédit cumulé des comptes commençant par 5, du premier mois "
               "à la fin du mois.");
    if (figures.undated_lines)
        sheet.text(row++, 0,
                   std::to_string(figures.undated_lines) +
                       " lignes sans EcritureDate ne sont comptées dans aucun mois.");
    if (figures.months.empty())
        sheet.text(row++, 0, "Aucune ligne datée : pas de graphique.");
    else
        add_charts(sheet, last);
    return sheet.error();
}

} // namespace orv
