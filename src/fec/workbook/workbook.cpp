/*
 * Lays out an xlsx workbook from results computed beforehand. write_workbook checks the folder and
 * columns, has workbook_sums fill one WorkbookSums, and hands it to the sheet writers, which turn
 * codes back into text and add total rows without scanning the table. They share one Book, whose
 * error state silences further cell writes and is reported at close. The line lists are written
 * into the package after the library has finished it, so closing has to be the last step, with the
 * lists still alive.
 */
#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <xlsxwriter.h>

#include "base/product.h"
#include "base/settings.h"
#include "fec/workbook/workbook.h"
#include "fec/workbook/workbook_charts.h"
#include "fec/workbook/workbook_list.h"
#include "fec/workbook/workbook_sums.h"

// The analysis workbook: a first view of one FEC for the auditor. Written in libxlsxwriter's
// constant-memory mode, row after row, so that a FEC of millions of lines costs no more memory
// than its table already does.

namespace orv {

namespace {

// Wraps the library's workbook so that writers can ignore failures. In constant-memory mode a
// sheet keeps just its current row, so rows have to be written in ascending order.
class Book {
  public:
    explicit Book(const std::filesystem::path& path) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        wb_ = workbook_new_opt(path.c_str(), &options);
        // wb_ stays null, which makes ok() false and gives close its first message.
        if (!wb_) return;
        link_ = workbook_add_format(wb_);
        format_set_font_color(link_, 0x0000FF);
        format_set_underline(link_, LXW_UNDERLINE_SINGLE);
    }
    ~Book() {
        // Covers an exit by exception, where close was not reached; without it the library's
        // memory and temporary files would be left behind.
        if (wb_ && !closed_) workbook_close(wb_);
    }
    bool ok() const { return wb_ && error_ == LXW_NO_ERROR; }
    lxw_workbook* handle() { return wb_; }
    lxw_worksheet* sheet(const char* name) {
        lxw_worksheet* ws = workbook_add_worksheet(wb_, name);
        if (!ws) error_ = LXW_ERROR_MEMORY_MALLOC_FAILED;
        // Counts successes only, so the value can serve as the number of the latest sheet added
        // here.
        sheets_ += ws != nullptr;
        return ws;
    }
    // Sheets added so far: the last one's number in the package.
    size_t sheets() const { return sheets_; }
    void text(lxw_worksheet* ws, size_t row, size_t col, std::string_view s) {
        if (s.empty() || error_) return;
        // The view may not end in a zero byte, which the C interface relies on.
        std::string z(s);
        keep(worksheet_write_string(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                    z.c_str(), nullptr));
    }
    // Values that aren't finite leave an empty cell. The added 0.0 removes the sign of a negative
    // zero, as when a sum of 0 is negated.
    void number(lxw_worksheet* ws, size_t row, size_t col, double d) {
        if (!std::isfinite(d) || error_) return;
        keep(worksheet_write_number(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                    d + 0.0, nullptr));
    }
    void link(lxw_worksheet* ws, size_t row, size_t col, std::string_view url,
              std::string_view shown) {
        if (error_) return;
        std::string u(url), s(shown);
        lxw_error e =
            worksheet_write_url_opt(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                    u.c_str(), link_, s.c_str(), nullptr);
        // An address the library refuses (no scheme, too long) must not stop a load: the cell
        // then holds the text alone.
        if (e == LXW_ERROR_PARAMETER_VALIDATION || e == LXW_ERROR_255_STRING_LENGTH_EXCEEDED)
            text(ws, row, col, shown);
        else
            keep(e);
    }
    // `lists` then take their places in the package the library wrote.
    std::optional<std::string>
    close(const std::filesystem::path& path,
          const std::vector<std::pair<size_t, const ListSheet*>>& lists) {
        if (!wb_) return std::string("création du classeur impossible");
        // Marked first, because the library releases the workbook whether or not closing succeeds,
        // and the destructor must not close it again.
        closed_ = true;
        lxw_error e = workbook_close(wb_);
        // The workbook is closed even after a failed write, to release it; then the error kept
        // during writing takes precedence over the one from closing.
        if (error_) return describe(error_);
        if (e) return describe(e);
        if (lxw_error failed = replace_list_sheets(path, lists)) return describe(failed);
        return std::nullopt;
    }

    void keep(lxw_error e) {
        // Later errors are often consequences of the first, so the first is the one kept for the
        // user.
        if (e && !error_) error_ = e;
    }

  private:
    static std::string describe(lxw_error e) {
        if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            return "un texte dépasse les 32 767 caractères qu'une cellule peut contenir";
        if (e == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
            return "plus de lignes qu'une feuille de calcul ne peut en contenir";
        switch (e) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return "mémoire insuffisante";
        case LXW_ERROR_CREATING_XLSX_FILE:
            return "le fichier du classeur ne peut pas être créé";
        case LXW_ERROR_CREATING_TMPFILE:
            return "fichier temporaire impossible à créer";
        case LXW_ERROR_READING_TMPFILE:
            return "fichier temporaire illisible";
        default:
            // The library's own descriptions are English: the user gets the code instead.
            return "erreur d'écriture du classeur (code " + std::to_string(static_cast<int>(e)) +
                   ")";
        }
    }
    lxw_workbook* wb_ = nullptr;
    lxw_format* link_ = nullptr;
    lxw_error error_ = LXW_NO_ERROR;
    size_t sheets_ = 0;
    bool closed_ = false;
};

// The groups are written in the order they arrive in, one row for each, so any sorting has to be
// done before this call.
void write_balance(Book& book, const WorkbookSums& sums, const WorkbookColumns& l) {
    lxw_worksheet* ws = book.sheet("Balance générale");
    if (!ws) return;
    const char* head[] = {"CompteNum", "CompteLib", "Débit", "Crédit", "Solde"};
    for (size_t c = 0; c < 5; ++c) book.text(ws, 0, c, head[c]);
    const Dictionary& nums = l.compte_num->dictionary();
    const Dictionary& libs = l.compte_lib->dictionary();
    size_t r = 1;
    // num and lib are dictionary codes, so each must be looked up in its own column's dictionary.
    for (const auto& [num, lib, s] : sums.accounts) {
        book.text(ws, r, 0, nums.at(num));
        book.text(ws, r, 1, libs.at(lib));
        book.number(ws, r, 2, s.debit);
        book.number(ws, r, 3, s.credit);
        book.number(ws, r, 4, s.solde);
        ++r;
    }
}

void write_key_figures(Book& book, const WorkbookSums& sums, const Settings& settings) {
    lxw_worksheet* ws = book.sheet("Chiffres clefs");
    if (!ws) return;
    // Indexed by the figure constants, which must match the order in which the sums were filled.
    const auto& f = sums.figures;
    const double resultat = -f[f7] - f[f6];
    // The minus signs turn negative product sums into positive figures: for EBE, f70_74 at -900
    // and f60_64 at 650 give 900 - 650 = 250.
    const std::pair<const char*, double> rows[] = {
        {"Chiffre d'affaires net", -f[f70]},
        {"Impôts (hors IS)", f[f63]},
        {"Charges de personnel (hors RSP)", f[f64]},
        {"EBE", -f[f70_74] - f[f60_64]},
        {"Résultat financier", -f[f76] - f[f66] - f[f786] - f[f686] - f[f796]},
        {"RCAI", -f[f70_76] - f[f60_66] - f[f681_686] - f[f781_786] - f[f791_796]},
        {"Résultat exceptionnel", -f[f77] - f[f67] - f[f787] - f[f687] - f[f797]},
        {"Charges", f[f6]},
        {"Produits", -f[f7]},
        {"Résultat net comptable", resultat},
        {"CAF", -f[f_caf_p] - f[f_caf_c] - f[f69] - f[f79]},
        {"Capitaux propres", -f[f10_14] + resultat},
    };
    book.text(ws, 0, 0, "INDICATEURS COMPTABLES CLEFS :");
    book.text(ws, 2, 0, "Indicateur");
    book.text(ws, 2, 1, "Valeur");
    size_t r = 3;
    for (const auto& [label, value] : rows) {
        book.text(ws, r, 0, label);
        book.number(ws, r, 1, value);
        ++r;
    }
    // Row 16 lies past the last figure, on row 14. Two more figures would reach it, and with a
    // third the link would aim at a row already flushed.
    book.link(ws, 16, 0, settings.Adresse_page_plan_comptes,
              "Calculs à jour plan de comptes Règlement ANC 2022-06 (cliquer pour plus d'infos)");
}

void write_journals(Book& book, const WorkbookSums& sums, const WorkbookColumns& l) {
    lxw_worksheet* ws = book.sheet("Journaux");
    if (!ws) return;
    const char* head[] = {"JournalCode", "JournalLib", "NombreLignes", "Débit", "Crédit"};
    for (size_t c = 0; c < 5; ++c) book.text(ws, 0, c, head[c]);
    const Dictionary& codes = l.journal_code->dictionary();
    const Dictionary& libs = l.journal_lib->dictionary();
    size_t r = 1;
    // Accumulates what the sheet shows, so the total agrees with the rows above it whatever was
    // left out of the groups.
    JournalSums total{};
    for (const auto& [code, lib, j] : sums.journals) {
        book.text(ws, r, 0, codes.at(code));
        book.text(ws, r, 1, libs.at(lib));
        book.number(ws, r, 2, j.lines);
        book.number(ws, r, 3, j.debit);
        book.number(ws, r, 4, j.credit);
        total.lines += j.lines;
        total.debit += j.debit;
        total.credit += j.credit;
        ++r;
    }
    // Column 1 stays empty, as labels have no total.
    book.text(ws, r, 0, "Total");
    book.number(ws, r, 2, total.lines);
    book.number(ws, r, 3, total.debit);
    book.number(ws, r, 4, total.credit);
}

void write_cross_count(Book& book, const WorkbookSums& sums, const WorkbookColumns& l) {
    lxw_worksheet* ws = book.sheet("Journaux Comptes");
    if (!ws) return;
    const Dictionary& codes = l.journal_code->dictionary();
    const CrossCounts& cross = sums.cross;
    // Sets both the number of journal columns and the stride of `counts`, so the two must come
    // from the same CrossCounts.
    const size_t width = cross.journals.size();
    for (size_t j = 0; j < width; ++j) book.text(ws, 0, j + 1, codes.at(cross.journals[j]));
    book.text(ws, 0, width + 1, "Total");
    book.text(ws, 1, 0, "Cpte3");
    std::vector<double> column_totals(width, 0.0);
    double grand = 0;
    // Data starts at row 2: row 0 has the journal codes and row 1 the Cpte3 heading. Column 0
    // holds the prefixes, hence the j + 1 for journals.
    size_t r = 2;
    for (size_t p = 0; p < cross.prefixes.size(); ++p) {
        book.number(ws, r, 0, static_cast<double>(cross.prefixes[p]));
        double row_total = 0;
        for (size_t j = 0; j < width; ++j) {
            // Counts are stored prefix by prefix: with 3 journals, prefix 2 and journal 1 are at 2
            // * 3 + 1 = 7.
            const auto v = static_cast<double>(cross.counts[p * width + j]);
            book.number(ws, r, j + 1, v);
            row_total += v;
            column_totals[j] += v;
        }
        book.number(ws, r, width + 1, row_total);
        grand += row_total;
        ++r;
    }
    // Written last from running totals, since earlier rows are already flushed. With no prefixes
    // it lands on row 2 with zeros.
    book.text(ws, r, 0, "Total");
    for (size_t j = 0; j < width; ++j) book.number(ws, r, j + 1, column_totals[j]);
    book.number(ws, r, width + 1, grand);
}

// A list's sheet is added empty and its XML written into the package once the library is done.
void write_list(Book& book, const char* name, const FecTable& t, std::vector<size_t> lines,
                std::deque<ListSheet>& lists,
                std::vector<std::pair<size_t, const ListSheet*>>& at) {
    // The sheet is added before the check, and after an earlier error no list is built for it.
    if (!book.sheet(name) || !book.ok()) return;
    // `at` keeps this element's address, which holds because a deque doesn't move its elements
    // when one is added at the end.
    const ListSheet& list = lists.emplace_back(t, std::move(lines));
    // Pairs the list with the sheet added just above; adding another sheet in between would send
    // the rows to the wrong one.
    at.emplace_back(book.sheets(), &list);
    book.keep(list.error());
}

} // namespace

std::optional<std::string> write_workbook(const FecTable& t, const std::filesystem::path& path,
                                          const Settings& settings) {
    std::error_code ec;
    std::filesystem::path parent = path.parent_path();
    // Tested before the sums, since the library would not report a missing folder until close. A
    // bare file name has no parent and passes.
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
        return "le dossier " + parent.string() + " n'existe pas";
    // The order must follow the fields of WorkbookColumns: they are filled by position, and a swap
    // between columns would go unnoticed.
    WorkbookColumns l{t.find("CompteNum"),  t.find("CompteLib"),   t.find("JournalCode"),
                      t.find("JournalLib"), t.find("EcritureNum"), t.find("Débit"),
                      t.find("Crédit"),     t.find("Solde"),       t.find("EcritureTxTVA"),
                      t.find("Cpte2"),      t.find("Cpte3")};
    // Stops before any use of the columns, which are read through these pointers without further
    // tests.
    for (const Column* c : {l.compte_num, l.compte_lib, l.journal_code, l.journal_lib,
                            l.ecriture_num, l.debit, l.credit, l.solde, l.rate, l.cpte2, l.cpte3})
        if (!c) return std::string("colonnes de la table incomplètes");

    Book book(path);
    lxw_worksheet* infos = book.sheet("INFOS");
    if (infos) {
        book.text(infos, 0, 0,
                  std::string(Appli) + " " + std::string(Version) + " " + settings.Mention_droits);
        book.link(infos, 1, 0, settings.Adresse_page_infos,
                  "Plus d'infos : " + settings.Adresse_page_infos);
    }
    // Must come before the four writers below, which read their rows from it.
    WorkbookSums sums = workbook_sums(t, l);
    write_balance(book, sums, l);
    write_key_figures(book, sums, settings);
    write_journals(book, sums, l);
    write_cross_count(book, sums, l);
    std::deque<ListSheet> lists;
    std::vector<std::pair<size_t, const ListSheet*>> at;
    // Moving the line numbers out empties just this member; the other sums stay usable.
    write_list(book, "615x > 500 €", t, std::move(sums.large_services), lists, at);
    write_list(book, "CA SANS TVA", t, std::move(sums.untaxed_sales), lists, at);
    // Skipped after an error, since the workbook will be reported as failed anyway. It follows the
    // lists because sheets made through the raw handle are not counted by Book.
    if (book.ok()) book.keep(write_chart_sheet(book.handle(), t));
    // `lists` and `at` must still exist here, as close reads the rows through the pointers.
    return book.close(path, at);
}

} // namespace orv
