/*
 * Writes the same table twice, once cell by cell with libxlsxwriter and once through ListSheet,
 * and requires the two packages to agree byte for byte outside docProps/core.xml. library_sheet is
 * the reference: the cells it skips and the conversions it makes are what ListSheet has to
 * reproduce. own_sheet has the library write an empty sheet first and replaces it once the package
 * is closed. Where the library refuses a text, ListSheet must give the same error code.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <xlsxwriter.h>

#include "fec/fec_test_support.h"
#include "fec/workbook/workbook_list.h"

using namespace orv;

namespace {

// The parts of two packages that differ, docProps/core.xml (the creation time) aside; every
// part read back checks its CRC on the way.
std::string differing_parts(const std::string& a, const std::string& b) {
    // An empty result means the packages agree. The lists of entries are compared in order, so a
    // part present on one side only is reported even though the loop skips it. Errors of the
    // script are added to the result, so a script that fails cannot pass for agreement.
    ProgramRun r =
        run_program({"/usr/bin/python3", "-c",
                     "import sys, zipfile\n"
                     "a, b = (zipfile.ZipFile(p) for p in sys.argv[1:])\n"
                     "na, nb = a.namelist(), b.namelist()\n"
                     "if na != nb: print('entries', na, nb)\n"
                     "for n in na:\n"
                     "    if n != 'docProps/core.xml' and n in nb and a.read(n) != b.read(n):\n"
                     "        print(n, a.read(n)[-300:], b.read(n)[-300:])\n",
                     a, b});
    return r.out + r.err;
}

// The sheet as the library writes it in constant-memory mode, one cell at a time.
lxw_error library_sheet(const std::string& path, const FecTable& t,
                        const std::vector<size_t>& lines) {
    // Constant-memory mode writes rows out as they come, so cells must be added row by row: the
    // header first, then the lines in order. Texts then stand in the sheet itself and not in a
    // shared table. own_sheet sets the same options, without which the packages would differ for
    // reasons unrelated to the list.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    // This sheet makes the list the second one, the position own_sheet replaces.
    workbook_add_worksheet(wb, "INFOS");
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Liste");
    lxw_error first = LXW_NO_ERROR;
    // The first error is the one returned, and no cell is written after it. workbook_close still
    // runs, because it also frees the workbook.
    auto keep = [&](lxw_error e) {
        if (e && !first) first = e;
    };
    auto text = [&](size_t row, size_t col, std::string_view s) {
        // An empty text leaves no cell at all, just as a missing one does.
        if (s.empty() || first) return;
        keep(worksheet_write_string(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                    std::string(s).c_str(), nullptr));
    };
    const auto& columns = t.columns();
    for (size_t c = 0; c < columns.size(); ++c) text(0, c, columns[c].name());
    for (size_t k = 0; k < lines.size(); ++k)
        for (size_t c = 0; c < columns.size(); ++c) {
            // The value comes from the chosen table line, but the row is its rank in the selection
            // plus one for the header.
            const Cell v = columns[c].cell(lines[k]);
            const auto row = static_cast<lxw_row_t>(k + 1);
            const auto col = static_cast<lxw_col_t>(c);
            // Adding 0.0 turns -0.0 into 0.0 and leaves other numbers as they are. A whole value
            // goes through double, so 2^53 + 1 is written as 2^53.
            double d = v.kind == CellKind::Whole ? static_cast<double>(v.whole) : v.number + 0.0;
            if (v.kind == CellKind::String) text(k + 1, c, v.text);
            // Infinities and NaN leave the cell empty.
            if ((v.kind == CellKind::Number || v.kind == CellKind::Whole) && std::isfinite(d) &&
                !first)
                keep(worksheet_write_number(ws, row, col, d, nullptr));
            if (v.kind == CellKind::Date) {
                int y;
                unsigned m, day;
                civil_from_days(v.date, y, m, day);
                char b[16];
                std::snprintf(b, sizeof b, "%04d-%02u-%02u", y, m, day);
                text(k + 1, c, b);
            }
        }
    keep(workbook_close(wb));
    return first;
}

// The same sheet added empty by the library, then put in the package by ListSheet.
lxw_error own_sheet(const std::string& path, const FecTable& t, std::vector<size_t> lines) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    workbook_add_worksheet(wb, "INFOS");
    workbook_add_worksheet(wb, "Liste");
    ListSheet list(t, std::move(lines));
    // The package must be closed before its sheet can be replaced. An error of the list is
    // returned before the replacement is tried.
    if (lxw_error e = workbook_close(wb)) return e;
    if (list.error()) return list.error();
    // Sheets are counted from 1 here. The list is passed by address, so it has to live until this
    // call returns.
    return replace_list_sheets(path, {{2, &list}});
}

// The text "<manquant>" stands for a missing cell, while "" is pushed as a real, empty text. Both
// end up without a cell in the sheet but are stored differently in the column.
Column column_of_texts(const std::string& name, const std::vector<std::string>& texts) {
    Column c(name, CellKind::String);
    for (const std::string& s : texts) s == "<manquant>" ? c.push_missing() : c.push_text(s);
    return c;
}

struct WorkbookListTest : FecTest {};

TEST_F(WorkbookListTest, SheetIsTheLibrarysOwnForEveryKindOfCell) {
    std::vector<std::string> texts = {"simple",       " devant", "derrière ", "a&b<c>d\"e'f",
                                      "\ttabulation", "ligne\n", "é€ж😀",      "",
                                      "<manquant>",   "_x0041_", "x\r",       "\x7f"};
    // Each control character from 1 to 31 is placed inside a text, between two letters, in
    // addition to those above that stand at an end.
    for (char b = 1; b < 32; ++b) texts.push_back(std::string("c") + b + "d");
    texts.push_back("\x0b");
    const double numbers[] = {0.1 + 0.2,
                              1e20,
                              1e-7,
                              -0.0,
                              2777.94,
                              -3.25,
                              1e16,
                              123456789.123456789,
                              5e-324,
                              DBL_MAX,
                              -DBL_MIN,
                              std::nan(""),
                              std::numeric_limits<double>::infinity(),
                              1.0 / 3,
                              1e15 + 0.3};
    FecTable t;
    // The three rows beyond the texts have no cell in the first column but do have some in the
    // others.
    const size_t rows = texts.size() + 3;
    Column text = column_of_texts("Texte", texts), number("Montant", CellKind::Number),
           whole("Entier", CellKind::Whole), date("Date", CellKind::Date),
           mixed("Mêlée", CellKind::String), blank("Vide", CellKind::String);
    for (size_t k = texts.size(); k < rows; ++k) text.push_missing();
    for (size_t k = 0; k < rows; ++k) {
        // The 15 numbers repeat over 47 rows while every seventh row is missing. As 7 and 15 share
        // no factor, a number skipped on one pass is written on another: -0.0 is skipped at row 3
        // and written at row 18.
        const double d = numbers[k % std::size(numbers)];
        k % 7 == 3 ? number.push_missing() : number.push_number(d);
        const int64_t w[] = {0, -5, (int64_t(1) << 53) + 1, std::numeric_limits<int64_t>::max()};
        k % 5 == 4 ? whole.push_missing() : whole.push_whole(w[k % 4]);
        // The last two years do not fit four plain digits: the reference writes them as
        // 10000-01-01 and -012-03-04.
        const int32_t days[] = {0, -1, 19000, days_from_civil(10000, 1, 1),
                                days_from_civil(-12, 3, 4)};
        date.push_date(days[k % 5]);
        // Even rows put numbers into a column declared as text, so the kind must be taken from
        // each cell and not from the column.
        k % 2 ? mixed.push_text("t" + std::to_string(k)) : mixed.push_number(double(k) / 4);
        blank.push_missing();
    }
    for (Column* c : {&text, &number, &whole, &date, &mixed, &blank}) t.add_column(std::move(*c));
    t.set_rows(rows);

    std::vector<size_t> every(rows), some = {1, 2, 7, 30, 31};
    for (size_t k = 0; k < rows; ++k) every[k] = k;
    const struct {
        const char* what;
        std::vector<size_t> lines;
    } cases[] = {{"every line", every}, {"some lines", some}, {"the header alone", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(library_sheet("bibliotheque.xlsx", t, c.lines), LXW_NO_ERROR);
        ASSERT_EQ(own_sheet("propre.xlsx", t, c.lines), LXW_NO_ERROR);
        EXPECT_EQ(differing_parts("bibliotheque.xlsx", "propre.xlsx"), "");
    }
}

// A sheet whose cells end before its last rows, or that holds nothing at all, gives the extent
// the library gives.
TEST_F(WorkbookListTest, ExtentFollowsTheCellsWritten) {
    // A column without a name has no header cell. In the second case B1 is therefore the only
    // cell, and in the last the cells are A1, B2 and A3.
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> first, second;
    } cases[] = {
        {"last lines empty", {"A", "B"}, {"x", "<manquant>"}, {"<manquant>", ""}},
        {"one cell in the second column", {"", "B"}, {"", ""}, {"", ""}},
        {"nothing at all", {"", ""}, {"", "<manquant>"}, {"", ""}},
        {"a cell past the header's columns", {"A", ""}, {"", "y"}, {"z", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FecTable t;
        t.add_column(column_of_texts(c.names[0], c.first));
        t.add_column(column_of_texts(c.names[1], c.second));
        t.set_rows(2);
        ASSERT_EQ(library_sheet("bibliotheque.xlsx", t, {0, 1}), LXW_NO_ERROR);
        ASSERT_EQ(own_sheet("propre.xlsx", t, {0, 1}), LXW_NO_ERROR);
        EXPECT_EQ(differing_parts("bibliotheque.xlsx", "propre.xlsx"), "");
    }
}

// What the library refuses, the list refuses with the library's own code.
TEST_F(WorkbookListTest, RefusesWhatTheLibraryRefuses) {
    // The limit counts characters, not bytes: 32 767 times "é" takes 65 534 bytes and is still
    // accepted.
    const std::string longest(32767, 'a');
    std::string accented;
    for (int k = 0; k < 32767; ++k) accented += "é";
    const struct {
        const char* what;
        std::string text;
        lxw_error expected;
    } cases[] = {
        {"32 767 characters", longest, LXW_NO_ERROR},
        {"32 767 characters of two bytes", accented, LXW_NO_ERROR},
        {"32 768 characters", longest + "b", LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED},
        {"32 768 characters of two bytes", accented + "é", LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FecTable t;
        t.add_column(column_of_texts("Texte", {"court", c.text}));
        t.set_rows(2);
        EXPECT_EQ(library_sheet("bibliotheque.xlsx", t, {0, 1}), c.expected);
        EXPECT_EQ(own_sheet("propre.xlsx", t, {0, 1}), c.expected);
        // After a refusal own_sheet returns before replacing the sheet, so there are no finished
        // packages to compare.
        if (!c.expected) {
            EXPECT_EQ(differing_parts("bibliotheque.xlsx", "propre.xlsx"), "");
        }
    }
    // One line past the sheet's last row, the header taking the first.
    FecTable t;
    t.add_column(column_of_texts("Texte", {"x"}));
    t.set_rows(1);
    for (const auto& [lines, expected] :
         {std::pair{size_t{LXW_ROW_MAX - 1}, LXW_NO_ERROR},
          std::pair{size_t{LXW_ROW_MAX}, LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE}}) {
        SCOPED_TRACE(lines);
        // The error is known as soon as the list is built, before there is a package.
        EXPECT_EQ(ListSheet(t, std::vector<size_t>(lines, 0)).error(), expected);
    }
}

} // namespace
