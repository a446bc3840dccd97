/*
 * Checks the table text writer against a slow reference. cell_by_cell builds the expected bytes
 * from the same table, row selection and options that the writer gets, and the file read back must
 * equal them exactly. awkward_table supplies the difficult values for the single-threaded export,
 * while a longer, plainer table is written with a second thread helping through a SharedWriting.
 * The last test does without the reference and looks at the fault reported when a text has no
 * ISO-8859-1 form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include "fec/export/shared_writing.h"
#include "fec/export/table_text.h"
#include "support/test_support.h"

namespace orv {
namespace {

// The table text form read straight off its description, one cell at a time, to hold the
// writer's faster ways to.
std::string cell_by_cell(const FecTable& t, const std::vector<uint8_t>* select,
                         const TableTextOptions& o) {
    // Encoding comes before quoting, so the field is built from the bytes that will be in the
    // file. The conversion result is dereferenced unchecked: with latin1 set, each header and each
    // selected text must exist in ISO-8859-1.
    auto text = [&](std::string_view utf8) {
        std::string field;
        put_text_field(field, o.latin1 ? *utf8_to_latin1(utf8) : std::string(utf8), o.separator);
        return field;
    };
    std::string out;
    for (size_t k = 0; k < t.columns().size(); ++k)
        out += (k ? std::string(1, o.separator) : "") + text(t.columns()[k].name());
    out += "\r\n";
    for (size_t row = 0; row < t.rows(); ++row) {
        // A selection holds one byte per table row and zero leaves the row out; a null selection
        // writes every row. The header line is written in both cases.
        if (select && !(*select)[row]) continue;
        for (size_t k = 0; k < t.columns().size(); ++k) {
            if (k) out += o.separator;
            const Column& col = t.columns()[k];
            const Cell c = col.cell(row);
            char buf[40];
            if (c.kind == CellKind::String) {
                // A NaN becomes a written number only in a processed file. Otherwise it matches
                // none of the branches and leaves its field empty, as a missing cell does, though
                // the separator before it is still written.
                out += text(c.text);
            } else if (c.kind == CellKind::Number && (!std::isnan(c.number) || o.processed_file)) {
                std::string n(buf, format_number(c.number, buf));
                // The decimal comma depends on the column's name, not on its kind: in a processed
                // file 0.07 becomes 0,07 under Débit but stays 0.07 under Taux.
                if (o.processed_file && (col.name() == "Débit" || col.name() == "Crédit"))
                    for (char& ch : n)
                        if (ch == '.') ch = ',';
                out += n;
            } else if (c.kind == CellKind::Whole) {
                out += std::to_string(c.whole);
            } else if (c.kind == CellKind::Date) {
                int y;
                unsigned m, d;
                civil_from_days(c.date, y, m, d);
                // The sign is written apart from the year because %04d counts it in the width:
                // year -44 would come out as -044, where this gives -0044. Four digits are a
                // minimum, so 12345 keeps all five.
                std::snprintf(buf, sizeof buf, "%s%04d-%02u-%02u", y < 0 ? "-" : "", std::abs(y), m,
                              d);
                out += buf;
            }
        }
        out += "\r\n";
    }
    return out;
}

// Some 300 lines (past the writer's blocks of lines and its progress steps), every kind of cell
// in turn, missing cells in every column, awkward texts and numbers.
FecTable awkward_table() {
    const double numbers[] = {0.0,
                              -0.0,
                              std::nan(""),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              1e-05,
                              1e16,
                              0.1 + 0.2,
                              -12.5,
                              123456789.01,
                              9999999999999.99,
                              1e300,
                              -0.07};
    const int64_t wholes[] = {std::numeric_limits<int64_t>::min(), -1, 0, 7, 123456,
                              std::numeric_limits<int64_t>::max()};
    const int32_t dates[] = {days_from_civil(2023, 12, 31), days_from_civil(999, 1, 2),
                             days_from_civil(-44, 3, 15), days_from_civil(12345, 10, 9)};
    const std::string texts[] = {"",
                                 "plain",
                                 "a;b",
                                 "say \"hi\"",
                                 "two\r\nlines",
                                 "Père Noël",
                                 std::string(40, 'x'),
                                 "exactly thirty-two bytes long...."};
    Column label("Libellé", CellKind::String), amount("Débit", CellKind::Number),
        rate("Taux", CellKind::Number), whole("Cpte", CellKind::Whole),
        date("Jour", CellKind::Date), constant("SIREN", CellKind::String),
        longest("Long", CellKind::String), mixed("Mixte", CellKind::String);
    // Columns whose cells never vary, alone or side by side, one of them last on the line: one
    // to quote and encode, one never filled.
    Column same("Même", CellKind::String), empty("Vide", CellKind::String),
        last("Fin", CellKind::String);
    const size_t rows = 300;
    // Each column gets exactly one push per row, missing or not, which keeps all of them at 300
    // cells. The missing steps share no factor with the lengths of the value lists, so gaps move
    // over the values: the 13 amounts against a gap every 17 rows take 221 rows to repeat, and no
    // value is hidden by its gap each time.
    for (size_t r = 0; r < rows; ++r) {
        r % 11 == 10 ? label.push_missing() : label.push_text(texts[r % std::size(texts)]);
        r % 17 == 16 ? amount.push_missing() : amount.push_number(numbers[r % std::size(numbers)]);
        rate.push_number(static_cast<double>(r % 7) / 100.0);
        r % 5 == 4 ? whole.push_missing() : whole.push_whole(wholes[r % std::size(wholes)]);
        r % 3 == 2 ? date.push_missing() : date.push_date(dates[r % std::size(dates)]);
        // One cell short of never varying: 299 rows hold the same text and only the last is
        // missing, so a writer that took the column as constant from its first rows would be
        // caught.
        r == 299 ? constant.push_missing() : constant.push_text("123456782");
        same.push_text("Père;Noël");
        empty.push_missing();
        last.push_text("v1");
        // A text too long to be copied whole from its dictionary, beside short ones.
        r % 50 == 7 ? longest.push_text(std::string(70000, 'L') + ";" + std::to_string(r))
                    : longest.push_text(std::to_string(r));
        // The column is declared as String yet receives numbers, dates and whole numbers too, so
        // the kind has to be taken from each cell and not from the column.
        switch (r % 5) {
        case 0:
            mixed.push_text("texte");
            break;
        case 1:
            mixed.push_number(2.5);
            break;
        case 2:
            mixed.push_date(dates[0]);
            break;
        case 3:
            mixed.push_whole(-3);
            break;
        default:
            mixed.push_missing();
        }
    }
    // Amounts all in whole units, packed as such, some too large for their digits to be written
    // without the double.
    const double units[] = {0, -3, 1234567, 9999999999999, 1e13, -5e12, 1e15, 42};
    std::vector<double> unit_values(rows);
    for (size_t r = 0; r < rows; ++r) unit_values[r] = units[r % std::size(units)];
    Column whole_units = Column::of_numbers("Crédit", NumberVector::of(unit_values), {});
    FecTable t;
    // The order matters to the test: same and empty stand side by side, and last ends the line,
    // where its text is followed by the line end and not by a separator. The columns are moved
    // into the table, so the locals are not to be read afterwards.
    for (Column* c : {&constant, &same, &empty, &label, &amount, &rate, &whole_units, &whole, &date,
                      &longest, &mixed, &last})
        t.add_column(std::move(*c));
    t.set_rows(rows);
    return t;
}

struct TableTextTest : TempDirTest {};

TEST_F(TableTextTest, EveryWayOfWritingACellGivesTheCellByCellForm) {
    const FecTable t = awkward_table();
    std::vector<uint8_t> some(t.rows());
    // Picks rows 0, 3, 6 and so on up to 297, 100 of the 300. Row 299 is left out, so among the
    // chosen rows the SIREN column has no missing cell.
    for (size_t r = 0; r < some.size(); r += 3) some[r] = 1;
    struct Case {
        char separator;
        bool latin1, processed;
        const std::vector<uint8_t>* select;
    };
    // Both encodings are tried with and without processed_file, and each with a separator that
    // suits the awkward texts: the semicolon inside "a;b" is the separator in two of the four
    // cases and plain text in the others.
    for (const Case& c : {Case{'\t', true, true, nullptr}, Case{';', true, false, nullptr},
                          Case{';', false, false, &some}, Case{'|', false, true, &some}}) {
        TableTextOptions o;
        o.separator = c.separator;
        o.latin1 = c.latin1;
        o.processed_file = c.processed;
        const TableTextResult r = export_table_text(t, c.select, "out.txt", o);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(read_file("out.txt"), cell_by_cell(t, c.select, o))
            << "séparateur " << c.separator << (c.latin1 ? ", ISO-8859-1" : ", UTF-8")
            << (c.processed ? ", fichier traité" : "") << (c.select ? ", lignes choisies" : "");
    }
}

TEST_F(TableTextTest, LinesWrittenBySecondThreadComeOutInTheirPlace) {
    // Enough lines for several shares, and only columns a helper may write.
    const size_t rows = 30000;
    Column siren("SIREN", CellKind::String), label("Libellé", CellKind::String),
        amount("Débit", CellKind::Number), whole("Cpte", CellKind::Whole),
        date("Jour", CellKind::Date);
    for (size_t r = 0; r < rows; ++r) {
        siren.push_text("123456782");
        r % 13 == 5 ? label.push_missing() : label.push_text("n°" + std::to_string(r % 977));
        // Dividing by 100 gives amounts with up to two decimals that differ from row to row: row
        // 12345 holds 123.45, expected in the file as 123,45 because processed_file is set below.
        // A share written out of place would therefore show in the comparison.
        r % 7 == 3 ? amount.push_missing() : amount.push_number(static_cast<double>(r) / 100);
        whole.push_whole(static_cast<int64_t>(r * r));
        r % 11 == 2 ? date.push_missing() : date.push_date(static_cast<int32_t>(19000 + r % 400));
    }
    FecTable t;
    for (Column* c : {&siren, &label, &amount, &whole, &date}) t.add_column(std::move(*c));
    t.set_rows(rows);
    std::vector<uint8_t> some(rows);
    for (size_t r = 0; r < rows; r += 3) some[r] = 1;
    // The cast gives both list elements the same pointer type, without which the type of the
    // braced list could not be deduced.
    for (const std::vector<uint8_t>* select :
         {static_cast<std::vector<uint8_t>*>(nullptr), &some}) {
        SharedWriting shares;
        TableTextOptions o;
        o.separator = '\t';
        o.processed_file = true;
        o.help = &shares;
        // The helper starts before there is anything to write and waits in help() for shares to be
        // offered. How many it takes is left to scheduling, even none, and the expected file is
        // the same.
        std::thread helper([&] { shares.help(); });
        AtomicFile out("out.txt");
        std::string reason;
        ASSERT_TRUE(out.open(reason)) << reason;
        const TableTextResult r = write_table_text(t, select, out, o);
        // Closing must come before the join: if the writer never offered its shares, help() would
        // still be waiting and the join would not return.
        shares.close();
        helper.join();
        ASSERT_TRUE(r.ok) << r.error;
        // write_table_text fills the AtomicFile it is handed and leaves the commit to its caller,
        // so out.txt is read back only once that has succeeded.
        ASSERT_TRUE(out.commit(reason)) << reason;
        EXPECT_EQ(read_file("out.txt"), cell_by_cell(t, select, o))
            << (select ? "lignes choisies" : "toutes les lignes");
    }
}

TEST_F(TableTextTest, ATextLatin1CannotWriteIsReportedOnlyOnALineWritten) {
    FecTable t;
    Column c("Libellé", CellKind::String);
    for (int r = 0; r < 200; ++r) c.push_text(r == 150 ? "Ω" : "ok");
    t.add_column(std::move(c));
    t.set_rows(200);
    std::vector<uint8_t> without(200, 1);
    // With row 150 deselected, its Ω must not make the export fail. The same table written whole
    // fails on that very row.
    without[150] = 0;
    EXPECT_TRUE(export_table_text(t, &without, "out.txt", TableTextOptions{}).ok);
    const TableTextResult r = export_table_text(t, nullptr, "out.txt", TableTextOptions{});
    ASSERT_FALSE(r.ok);
    ASSERT_TRUE(r.fault);
    // The row is the zero-based index in the table, with the header line not counted.
    EXPECT_EQ(r.fault->row, 150u);
    EXPECT_EQ(r.fault->column, "Libellé");
    EXPECT_EQ(r.fault->character, "Ω");
}

} // namespace
} // namespace orv
