/*
 * Turns a loaded FEC table into an xlsx workbook with French text, returning nothing on success
 * and a message for the user on failure. write_workbook looks up the columns, then passes one Book
 * from sheet writer to sheet writer. The four writers that compute sums scan the table, gather
 * results in memory and write rows from top to bottom. Book remembers an error, after which its
 * cell writes do nothing, so the writers needn't test each result and the error comes out at
 * close. The two line lists start as blank sheets and are filled in the finished file, so their
 * data must live until close returns.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <xlsxwriter.h>

#include "base/product.h"
#include "base/settings.h"
#include "fec/detail/workbook.h"
#include "fec/detail/workbook_charts.h"
#include "fec/detail/workbook_list.h"

// The analysis workbook: a first view of one FEC for the auditor. Written in libxlsxwriter's
// constant-memory mode, row after row, so that a FEC of millions of lines costs no more memory
// than its table already does.

namespace orv {

namespace {

// Column lookups for the line layout; every FEC load provides them all.
struct Layout {
    // write_workbook fills these by position, in this order. All share one type, so a swapped pair
    // would compile and show one column's data under the other's heading.
    const Column* compte_num;
    const Column* compte_lib;
    const Column* journal_code;
    const Column* journal_lib;
    const Column* ecriture_num;
    const Column* debit;
    const Column* credit;
    const Column* solde;
    // Filled from EcritureTxTVA and used to find the lines whose rate is present and zero.
    const Column* rate;
    // Account prefixes as whole numbers: cpte2 is compared with values such as 63, cpte3 with
    // values such as 786.
    const Column* cpte2;
    const Column* cpte3;
};

// A missing amount adds nothing, so a line that has a Débit but no Crédit still counts towards its
// group.
double sum_or_zero(const Column* c, size_t row) {
    return c->is_missing(row) ? 0.0 : c->number(row);
}

// Owns the library's workbook and the error state of the whole write. Callers must write a sheet's
// rows in ascending order: in constant-memory mode the library flushes a row once a later one
// starts, and a cell sent to it afterwards is lost.
class Book {
  public:
    explicit Book(const std::filesystem::path& path) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        // Lets the package and its sheets grow past the 4 GB limit of the plain zip format.
        options.use_zip64 = LXW_TRUE;
        wb_ = workbook_new_opt(path.c_str(), &options);
        if (!wb_) return;
        // One format serves all the links. The workbook owns it and frees it in workbook_close.
        link_ = workbook_add_format(wb_);
        format_set_font_color(link_, 0x0000FF);
        format_set_underline(link_, LXW_UNDERLINE_SINGLE);
    }
    // Closes a workbook left open by an exception, since workbook_close is also what frees the
    // library's memory. closed_ prevents a second close on a freed workbook.
    ~Book() {
        if (wb_ && !closed_) workbook_close(wb_);
    }
    bool ok() const { return wb_ && error_ == LXW_NO_ERROR; }
    lxw_workbook* handle() { return wb_; }
    lxw_worksheet* sheet(const char* name) {
        lxw_worksheet* ws = workbook_add_worksheet(wb_, name);
        if (!ws) error_ = LXW_ERROR_MEMORY_MALLOC_FAILED;
        // Adds 1 for a created sheet and 0 for a failed one. Sheets added straight through
        // handle() are not counted.
        sheets_ += ws != nullptr;
        return ws;
    }
    // Sheets added so far: the last one's number in the package.
    size_t sheets() const { return sheets_; }
    // Empty text leaves the cell out. The copy supplies the terminating zero that the library
    // needs and a string_view doesn't promise.
    void text(lxw_worksheet* ws, size_t row, size_t col, std::string_view s) {
        if (s.empty() || error_) return;
        std::string z(s);
        keep(worksheet_write_string(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                    z.c_str(), nullptr));
    }
    // NaN and infinities leave the cell empty, as a sheet has no number for them. Adding 0.0 turns
    // -0.0 into 0.0, which matters for figures written as a negated sum when that sum is 0.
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
        // Set before the call because workbook_close frees the workbook even when it fails; wb_
        // must not be used afterwards.
        closed_ = true;
        lxw_error e = workbook_close(wb_);
        // An error kept while writing is reported before one from closing, as it came first. The
        // lists go in only when both stages succeeded, because replace_list_sheets works on the
        // finished file.
        if (error_) return describe(error_);
        if (e) return describe(e);
        if (lxw_error failed = replace_list_sheets(path, lists)) return describe(failed);
        return std::nullopt;
    }

    // Keeps the first error passed in; a later error or success doesn't replace it.
    void keep(lxw_error e) {
        if (e && !error_) error_ = e;
    }

  private:
    // Expects a real error: LXW_NO_ERROR would fall to the default and read as a failure with code
    // 0.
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

// The rows whose code and label are both present, one group per (code, label) pair, in the order
// of the code's text and then the label's; `add` folds a row into its group's sums.
template <class Sums> struct PairGroup {
    // Dictionary codes, not texts: they have a meaning only with the dictionary of the column they
    // came from.
    uint32_t code = 0, label = 0;
    Sums sums{};
};

// The map holds a group's position rather than its address, because the vector may move as it
// grows. Those positions are valid until the sort, after which the map must not be used.
template <class Sums, class Add>
std::vector<PairGroup<Sums>> grouped_by_code_and_label(const FecTable& t, const Column& code,
                                                       const Column& label, Add&& add) {
    std::unordered_map<uint64_t, size_t> index;
    std::vector<PairGroup<Sums>> groups;
    for (size_t row = 0; row < t.rows(); ++row) {
        if (code.is_missing(row) || label.is_missing(row)) continue;
        const uint32_t c = code.code(row), b = label.code(row);
        // Packs the pair into one key with the code in the upper 32 bits: code 3 and label 7 give
        // 3 * 2^32 + 7, so two different pairs can't share a key. An existing entry keeps its
        // position.
        auto [it, fresh] = index.try_emplace(uint64_t(c) << 32 | b, groups.size());
        if (fresh) groups.push_back({c, b, Sums{}});
        add(groups[it->second].sums, row);
    }
    const Dictionary& codes = code.dictionary();
    const Dictionary& labels = label.dictionary();
    // Compares texts, since the numeric codes needn't be in text order. The label decides between
    // groups with the same code text.
    std::sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
        const int c = codes.at(a.code).compare(codes.at(b.code));
        return c != 0 ? c < 0 : labels.at(a.label) < labels.at(b.label);
    });
    return groups;
}

// An account that appears under two labels takes two rows, and lines with no account or no label
// are left out.
void write_balance(Book& book, const FecTable& t, const Layout& l) {
    lxw_worksheet* ws = book.sheet("Balance générale");
    if (!ws) return;
    const char* head[] = {"CompteNum", "CompteLib", "Débit", "Crédit", "Solde"};
    for (size_t c = 0; c < 5; ++c) book.text(ws, 0, c, head[c]);
    struct Sums {
        double debit = 0, credit = 0, solde = 0;
    };
    const auto pairs =
        grouped_by_code_and_label<Sums>(t, *l.compte_num, *l.compte_lib, [&](Sums& s, size_t row) {
            s.debit += sum_or_zero(l.debit, row);
            s.credit += sum_or_zero(l.credit, row);
            s.solde += sum_or_zero(l.solde, row);
        });
    const Dictionary& nums = l.compte_num->dictionary();
    const Dictionary& libs = l.compte_lib->dictionary();
    size_t r = 1;
    for (const auto& [num, lib, s] : pairs) {
        book.text(ws, r, 0, nums.at(num));
        book.text(ws, r, 1, libs.at(lib));
        book.number(ws, r, 2, s.debit);
        book.number(ws, r, 3, s.credit);
        book.number(ws, r, 4, s.solde);
        ++r;
    }
}

// The key figures' sums, one bit each; the first three are the account's text prefixes "70", "6"
// and "7". The bits past figure_count only help to tell the two CAF sums.
enum Figure : uint32_t {
    // Bits 0 to 2 must stay in this order, because write_key_figures merges its prefix byte into
    // the mask without shifting it.
    f70,
    f6,
    f7,
    f63,
    f64,
    f70_74,
    f60_64,
    f76,
    f66,
    f786,
    f686,
    f796,
    f70_76,
    f60_66,
    f681_686,
    f781_786,
    f791_796,
    f77,
    f67,
    f787,
    f687,
    f797,
    f_caf_p,
    f_caf_c,
    f69,
    f79,
    f10_14,
    figure_count,
    // The four helpers take bits 27 to 30 of a 32-bit mask, which leaves room for just one more
    // entry in this enum.
    caf_p_range = figure_count,
    caf_p_aside,
    caf_c_range,
    caf_c_aside
};
uint32_t bit(bool on, Figure f) { return uint32_t(on) << f; }

// One prefix can feed several figures: 64 sets f64, f60_64, f60_66 and caf_c_range, while 77 sets
// f77 and caf_p_range. Values outside 10 to 14 and 60 to 79 set nothing.
uint32_t figures_of_cpte2(int64_t c2) {
    return bit(c2 == 63, f63) | bit(c2 == 64, f64) | bit(c2 >= 70 && c2 <= 74, f70_74) |
           bit(c2 >= 60 && c2 <= 64, f60_64) | bit(c2 == 76, f76) | bit(c2 == 66, f66) |
           bit(c2 >= 70 && c2 <= 76, f70_76) | bit(c2 >= 60 && c2 <= 66, f60_66) |
           bit(c2 == 77, f77) | bit(c2 == 67, f67) | bit(c2 == 69, f69) | bit(c2 == 79, f79) |
           bit(c2 >= 10 && c2 <= 14, f10_14) | bit(c2 >= 70 && c2 <= 77, caf_p_range) |
           bit(c2 >= 60 && c2 <= 67, caf_c_range);
}

// 786 sets both f786 and f781_786. The aside bits mark accounts to be taken back out of the CAF
// ranges: 775 and 757 for one sum, 675 and 657 for the other.
uint32_t figures_of_cpte3(int64_t c3) {
    return bit(c3 == 786, f786) | bit(c3 == 686, f686) | bit(c3 == 796, f796) |
           bit(c3 >= 681 && c3 <= 686, f681_686) | bit(c3 >= 781 && c3 <= 786, f781_786) |
           bit(c3 >= 791 && c3 <= 796, f791_796) | bit(c3 == 787, f787) | bit(c3 == 687, f687) |
           bit(c3 == 797, f797) | bit(c3 == 775 || c3 == 757, caf_p_aside) |
           bit(c3 == 675 || c3 == 657, caf_c_aside);
}

// Example: a line on account 641000 with Solde 1000, Cpte2 64 and Cpte3 641 adds 1000 to f6, f64,
// f60_64, f60_66 and f_caf_c. Lines with no Solde are skipped.
void write_key_figures(Book& book, const FecTable& t, const Layout& l, const Settings& settings) {
    lxw_worksheet* ws = book.sheet("Chiffres clefs");
    if (!ws) return;
    // Prefix tests on the account text, once per distinct account.
    const Dictionary& nums = l.compte_num->dictionary();
    std::vector<uint8_t> starts(nums.size()); // bit 0: "70", bit 1: "6", bit 2: "7"
    for (uint32_t c = 0; c < nums.size(); ++c) {
        std::string_view s = nums.at(c);
        // Taking substr from 0 is valid for short or empty text, which then simply doesn't match.
        // "706000" sets bits 0 and 2, giving 1 + 4 = 5.
        starts[c] = static_cast<uint8_t>((s.substr(0, 2) == "70") | (s.substr(0, 1) == "6") << 1 |
                                         (s.substr(0, 1) == "7") << 2);
    }
    // Each line adds its Solde to the figures its account falls in, in the order of the lines as
    // before; which figures those are is looked up once per prefix rather than tested each line.
    std::vector<uint32_t> by_c2(100), by_c3(1000);
    for (int64_t p = 0; p < 100; ++p) by_c2[static_cast<size_t>(p)] = figures_of_cpte2(p);
    for (int64_t p = 0; p < 1000; ++p) by_c3[static_cast<size_t>(p)] = figures_of_cpte3(p);
    double sums[figure_count] = {};
    for (size_t row = 0; row < t.rows(); ++row) {
        if (l.solde->is_missing(row)) continue;
        const double s = l.solde->number(row);
        const int64_t c2 = l.cpte2->whole(row), c3 = l.cpte3->whole(row);
        // A missing account has no code to look up, so it gets no prefix bits; its Cpte2 and Cpte3
        // are still used.
        const uint8_t st = l.compte_num->is_missing(row) ? 0 : starts[l.compte_num->code(row)];
        uint32_t m = st |
                     (c2 >= 0 && c2 < 100 ? by_c2[static_cast<size_t>(c2)] : figures_of_cpte2(c2)) |
                     (c3 >= 0 && c3 < 1000 ? by_c3[static_cast<size_t>(c3)] : figures_of_cpte3(c3));
        // Sets f_caf_p when the range bit is on and the aside bit is off. With Cpte2 77 and Cpte3
        // 775 both are on, so the line stays out of the CAF sum while f77 still counts it.
        m |= ((m >> caf_p_range & ~(m >> caf_p_aside)) & 1) << f_caf_p;
        m |= ((m >> caf_c_range & ~(m >> caf_c_aside)) & 1) << f_caf_c;
        // Dropping the helper bits first keeps the index inside `sums`. countr_zero finds the
        // lowest set bit and m &= m - 1 clears it, so the loop runs once per figure.
        for (m &= (1u << figure_count) - 1; m; m &= m - 1) sums[std::countr_zero(m)] += s;
    }
    const double ca = sums[f70], charges = sums[f6], produits = sums[f7], s63 = sums[f63],
                 s64 = sums[f64], s70_74 = sums[f70_74], s60_64 = sums[f60_64], s76 = sums[f76],
                 s66 = sums[f66], s786 = sums[f786], s686 = sums[f686], s796 = sums[f796],
                 s70_76 = sums[f70_76], s60_66 = sums[f60_66], s681_686 = sums[f681_686],
                 s781_786 = sums[f781_786], s791_796 = sums[f791_796], s77 = sums[f77],
                 s67 = sums[f67], s787 = sums[f787], s687 = sums[f687], s797 = sums[f797],
                 caf_p = sums[f_caf_p], caf_c = sums[f_caf_c], s69 = sums[f69], s79 = sums[f79],
                 s10_14 = sums[f10_14];
    // The signs take produits as a negative sum and charges as a positive one: -1000 and 600 give
    // 1000 - 600 = 400.
    const double resultat = -produits - charges;
    // Capitaux propres adds the result to prefixes 10 to 14: with s10_14 at -5000 and a result of
    // 400 it shows 5400.
    const std::pair<const char*, double> rows[] = {
        {"Chiffre d'affaires net", -ca},
        {"Impôts (hors IS)", s63},
        {"Charges de personnel (hors RSP)", s64},
        {"EBE", -s70_74 - s60_64},
        {"Résultat financier", -s76 - s66 - s786 - s686 - s796},
        {"RCAI", -s70_76 - s60_66 - s681_686 - s781_786 - s791_796},
        {"Résultat exceptionnel", -s77 - s67 - s787 - s687 - s797},
        {"Charges", charges},
        {"Produits", -produits},
        {"Résultat net comptable", resultat},
        {"CAF", -caf_p - caf_c - s69 - s79},
        {"Capitaux propres", -s10_14 + resultat},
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
    // The twelve figures fill rows 3 to 14, so row 16 is still ahead of the last row written. A
    // longer list of figures would need this row moved down with it.
    book.link(ws, 16, 0, settings.Adresse_page_plan_comptes,
              "Calculs à jour plan de comptes Règlement ANC 2022-06 (cliquer pour plus d'infos)");
}

void write_journals(Book& book, const FecTable& t, const Layout& l) {
    lxw_worksheet* ws = book.sheet("Journaux");
    if (!ws) return;
    const char* head[] = {"JournalCode", "JournalLib", "NombreLignes", "Débit", "Crédit"};
    for (size_t c = 0; c < 5; ++c) book.text(ws, 0, c, head[c]);
    struct Journal {
        double lines = 0, debit = 0, credit = 0;
    };
    const auto journals = grouped_by_code_and_label<Journal>(
        t, *l.journal_code, *l.journal_lib, [&](Journal& j, size_t row) {
            // Counts the lines that have an EcritureNum; a line without one still adds its amounts
            // below.
            j.lines += !l.ecriture_num->is_missing(row);
            j.debit += sum_or_zero(l.debit, row);
            j.credit += sum_or_zero(l.credit, row);
        });
    const Dictionary& codes = l.journal_code->dictionary();
    const Dictionary& libs = l.journal_lib->dictionary();
    size_t r = 1;
    // Summed from the rows written, so lines left out for want of a journal code or label are not
    // in the total either.
    Journal total{};
    for (const auto& [code, lib, j] : journals) {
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
    // Without any journal this row comes straight after the headings and shows zeros.
    book.text(ws, r, 0, "Total");
    book.number(ws, r, 2, total.lines);
    book.number(ws, r, 3, total.debit);
    book.number(ws, r, 4, total.credit);
}

// The columns and their order are known only after the whole pass, so the cells are written once
// it is over.
void write_cross_count(Book& book, const FecTable& t, const Layout& l) {
    lxw_worksheet* ws = book.sheet("Journaux Comptes");
    if (!ws) return;
    const Dictionary& codes = l.journal_code->dictionary();
    // One pass: each account prefix gets a slot when first seen (a table for the usual small
    // prefixes, a map for the others), each slot a count per journal code.
    constexpr int64_t small_prefixes = 1000;
    // UINT32_MAX means that a prefix has no slot yet, here and in the map.
    std::vector<uint32_t> small_slot(small_prefixes, UINT32_MAX);
    std::map<int64_t, uint32_t> other_slot;
    std::vector<int64_t> slot_prefix;
    // One flat table with `all` counts per slot, indexed by the journal's dictionary code.
    std::vector<uint64_t> slot_counts;
    std::vector<uint8_t> used(codes.size(), 0);
    const size_t all = codes.size();
    for (size_t row = 0; row < t.rows(); ++row) {
        // A line without a JournalLib still counts here, whereas the sheet Journaux leaves it out,
        // so the two totals can differ.
        if (l.journal_code->is_missing(row)) continue;
        const uint32_t code = l.journal_code->code(row);
        // Set even when the line has no EcritureNum, so a journal with no counted line still gets
        // a column of zeros.
        used[code] = 1;
        const int64_t prefix = l.cpte3->whole(row);
        // A reference, so that the slot number assigned below is stored in the table or the map
        // itself.
        uint32_t& slot = prefix >= 0 && prefix < small_prefixes
                             ? small_slot[static_cast<size_t>(prefix)]
                             : other_slot.try_emplace(prefix, UINT32_MAX).first->second;
        if (slot == UINT32_MAX) {
            slot = static_cast<uint32_t>(slot_prefix.size());
            slot_prefix.push_back(prefix);
            // Appends a zeroed run for the new slot, which the count below then indexes into.
            slot_counts.resize(slot_counts.size() + all, 0);
        }
        // With 4 journal codes, slot 2 and code 1 meet at 2 * 4 + 1 = 9.
        slot_counts[slot * all + code] += !l.ecriture_num->is_missing(row);
    }
    // Dictionary codes that no line used get no column.
    std::vector<uint32_t> journals;
    for (uint32_t c = 0; c < codes.size(); ++c)
        if (used[c]) journals.push_back(c);
    std::sort(journals.begin(), journals.end(),
              [&](uint32_t a, uint32_t b) { return codes.at(a) < codes.at(b); });
    // Slots are numbered by first appearance. Sorting their numbers lists the prefixes in
    // ascending order without moving any counts.
    std::vector<uint32_t> slots(slot_prefix.size());
    for (uint32_t k = 0; k < slots.size(); ++k) slots[k] = k;
    std::sort(slots.begin(), slots.end(),
              [&](uint32_t a, uint32_t b) { return slot_prefix[a] < slot_prefix[b]; });
    const size_t width = journals.size();
    for (size_t j = 0; j < width; ++j) book.text(ws, 0, j + 1, codes.at(journals[j]));
    book.text(ws, 0, width + 1, "Total");
    book.text(ws, 1, 0, "Cpte3");
    // Added up as the rows go out, because written cells can't be read back for the total row.
    std::vector<double> column_totals(width, 0.0);
    double grand = 0;
    size_t r = 2;
    for (const uint32_t slot : slots) {
        book.number(ws, r, 0, static_cast<double>(slot_prefix[slot]));
        double row_total = 0;
        for (size_t j = 0; j < width; ++j) {
            const auto v = static_cast<double>(slot_counts[slot * all + journals[j]]);
            book.number(ws, r, j + 1, v);
            row_total += v;
            column_totals[j] += v;
        }
        book.number(ws, r, width + 1, row_total);
        grand += row_total;
        ++r;
    }
    book.text(ws, r, 0, "Total");
    for (size_t j = 0; j < width; ++j) book.number(ws, r, j + 1, column_totals[j]);
    book.number(ws, r, width + 1, grand);
}

// A list's sheet is added empty and its XML written into the package once the library is done.
void write_list(Book& book, const char* name, const FecTable& t, std::vector<size_t> lines,
                std::deque<ListSheet>& lists,
                std::vector<std::pair<size_t, const ListSheet*>>& at) {
    if (!book.sheet(name) || !book.ok()) return;
    // A deque leaves its earlier elements in place when it grows, so the pointers kept in `at`
    // stay valid.
    const ListSheet& list = lists.emplace_back(t, std::move(lines));
    // Must run before another sheet is added, as it takes the number of the latest one. After
    // INFOS and the four sheets of sums, the lists are 6 and 7.
    at.emplace_back(book.sheets(), &list);
    // A list's error, once kept, makes close return before it touches the finished package.
    book.keep(list.error());
}

} // namespace

std::optional<std::string> write_workbook(const FecTable& t, const std::filesystem::path& path,
                                          const Settings& settings) {
    std::error_code ec;
    std::filesystem::path parent = path.parent_path();
    // Checked up front because the library creates the file at close, after all the work. An empty
    // parent means the current directory, and the error_code form reports failure without
    // throwing.
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
        return "le dossier " + parent.string() + " n'existe pas";
    Layout l{t.find("CompteNum"),  t.find("CompteLib"),   t.find("JournalCode"),
             t.find("JournalLib"), t.find("EcritureNum"), t.find("Débit"),
             t.find("Crédit"),     t.find("Solde"),       t.find("EcritureTxTVA"),
             t.find("Cpte2"),      t.find("Cpte3")};
    // The writers use these pointers without testing them, so a missing column has to stop the
    // load here.
    for (const Column* c : {l.compte_num, l.compte_lib, l.journal_code, l.journal_lib,
                            l.ecriture_num, l.debit, l.credit, l.solde, l.rate, l.cpte2, l.cpte3})
        if (!c) return std::string("colonnes de la table incomplètes");

    Book book(path);
    lxw_worksheet* infos = book.sheet("INFOS");
    if (infos) {
        book.text(infos, 0, 0,
                  std::string(Appli) + " " + std::string(Version) + " " + settings.Mention_droits);
        // The shown text repeats the address, so it can still be read if the cell falls back to
        // plain text.
        book.link(infos, 1, 0, settings.Adresse_page_infos,
                  "Plus d'infos : " + settings.Adresse_page_infos);
    }
    write_balance(book, t, l);
    write_key_figures(book, t, l, settings);
    write_journals(book, t, l);
    write_cross_count(book, t, l);
    // Both lists' lines in one pass; a few in a hundred lines are kept.
    std::vector<size_t> large_services, untaxed_sales;
    for (size_t row = 0; row < t.rows(); ++row) {
        // A Solde of exactly 500 is kept, 499.99 is not, and negative amounts don't pass.
        if (l.cpte3->whole(row) == 615 && !l.solde->is_missing(row) && l.solde->number(row) >= 500)
            large_services.push_back(row);
        // A missing rate is not taken for zero: such a line stays off the list.
        if (l.cpte2->whole(row) == 70 && !l.rate->is_missing(row) && l.rate->number(row) == 0)
            untaxed_sales.push_back(row);
    }
    std::deque<ListSheet> lists;
    std::vector<std::pair<size_t, const ListSheet*>> at;
    write_list(book, "615x > 500 €", t, std::move(large_services), lists, at);
    write_list(book, "CA SANS TVA", t, std::move(untaxed_sales), lists, at);
    // Comes after the lists because it works through handle(), which bypasses the sheet count that
    // their numbers rely on.
    if (book.ok()) book.keep(write_chart_sheet(book.handle(), t));
    return book.close(path, at);
}

} // namespace orv
