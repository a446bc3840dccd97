/*
 * Turns a finished check report into what the user reads: a semicolon-separated text built in
 * memory, and a workbook written through libxlsxwriter. The workbook has a summary with one row
 * per rule and a sheet with one row per listed anomaly. Both sheets share one error variable, so
 * the first failed write stops later ones and is reported once the workbook is closed. Rows are
 * written from top to bottom, as the library's constant-memory mode requires.
 */
#include "fec/check/fec_check_report.h"

#include <xlsxwriter.h>

#include "base/platform_text.h"
#include "base/workspace_paths.h"
#include "fec/export/table_text.h"

namespace orv {

using namespace fec_check;

namespace {

// Limits the anomaly rows of the workbook, header not counted. The text list has no such limit.
constexpr size_t workbook_rows = 100000;

// A text cell holds at most 32 767 characters: a longer value is cut on a character boundary.
std::string cell_text(const std::string& s) {
    // Counted in bytes. UTF-8 uses at least one byte per character, so 32 000 bytes plus the
    // ellipsis stay under the cell limit.
    constexpr size_t max_cell_length = 32000;
    if (s.size() <= max_cell_length) return s;
    // Steps back while the first byte left out is a UTF-8 continuation byte. If an é fills bytes
    // 31 999 and 32 000, the cut moves to 31 999 and the whole letter goes.
    size_t cut = max_cell_length;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return s.substr(0, cut) + "…";
}

// Borrows a worksheet owned by the workbook, so it must not be used after workbook_close(). The
// error it refers to belongs to the caller and is shared between sheets.
class Sheet {
  public:
    Sheet(lxw_workbook* wb, const char* name, lxw_error& error)
        : ws_(workbook_add_worksheet(wb, name)), error_(error) {
        // A sheet that could not be added sets the error too, or its missing content would go
        // unnoticed.
        if (!ws_ && !error_) error_ = LXW_ERROR_MEMORY_MALLOC_FAILED;
    }
    void text(size_t row, size_t col, const std::string& s) {
        if (!ws_ || s.empty() || error_) return;
        keep(worksheet_write_string(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                    cell_text(s).c_str(), nullptr));
    }
    void number(size_t row, size_t col, double v) {
        if (!ws_ || error_) return;
        keep(worksheet_write_number(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                    v, nullptr));
    }
    void width(size_t col, double w) {
        if (ws_ && !error_)
            keep(worksheet_set_column(ws_, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col),
                                      w, nullptr));
    }

  private:
    void keep(lxw_error e) {
        // Keeps the first error, which is the one reported to the user.
        if (e && !error_) error_ = e;
    }
    lxw_worksheet* ws_;
    lxw_error& error_;
};

// Up to ten distinct lines of a rule, from its listed anomalies.
std::string first_lines(const FecCheckReport& report, Rule rule) {
    std::string out;
    uint64_t last = UINT64_MAX;
    int shown = 0;
    for (const FecCheckAnomaly& a : report.listed) {
        // Compares with the last line taken only, so repeats are dropped when they follow one
        // another among this rule's anomalies: 5, 5, 8 gives "5, 8".
        if (a.rule != rule || a.line == last) continue;
        last = a.line;
        out += (shown ? ", " : "") + std::to_string(a.line);
        if (++shown == 10) break;
    }
    return out;
}

void summary_sheet(const FecCheckReport& report, Sheet& s) {
    const char* heads[] = {"Règle", "Gravité", "Description", "Nombre", "Premières lignes"};
    for (size_t c = 0; c < 5; ++c) s.text(0, c, heads[c]);
    size_t row = 1;
    // The same index serves the rule, its count and its not_run reason, so these arrays must
    // follow the order of Rule.
    for (size_t r = 0; r < RuleCount; ++r, ++row) {
        const Rule rule = static_cast<Rule>(r);
        s.text(row, 0, rule_info(rule).code);
        s.text(row, 1, severity_text(rule));
        s.text(row, 2, rule_info(rule).description);
        // A rule that was not run shows its reason and no count, so that it is not taken for a
        // rule with zero anomalies.
        if (!report.not_run[r].empty()) {
            s.text(row, 4, "non contrôlée : " + report.not_run[r]);
            continue;
        }
        s.number(row, 3, static_cast<double>(report.counts[r]));
        s.text(row, 4, first_lines(report, rule));
    }
    // Leaves one blank row between the rules and the facts about the file.
    ++row;
    const std::pair<std::string, std::string> facts[] = {
        {"Fichier", report.file_name},
        {"Exercice", exercise_text(report)},
        {"Lignes après l'en-tête", std::to_string(report.lines)},
        {"Écritures", std::to_string(report.entries)},
        {"Numérotation des écritures", report.per_journal ? "par journal" : "sur tout le fichier"},
        {"Encodage", report.utf8 ? "UTF-8" : "ISO-8859-15"},
        {"Séparateur", report.separator == '\t'  ? "tabulation"
                       : report.separator == '|' ? "barre verticale"
                                                 : "non reconnu"},
    };
    for (const auto& [k, v] : facts) {
        s.text(row, 0, k);
        s.text(row++, 2, v);
    }
    s.width(2, 60);
    s.width(4, 40);
}

void anomalies_sheet(const FecCheckReport& report, Sheet& s) {
    const char* heads[] = {"Regle", "Gravite", "Ligne", "Colonne", "Valeur", "Detail"};
    for (size_t c = 0; c < 6; ++c) s.text(0, c, heads[c]);
    size_t row = 1;
    for (const FecCheckAnomaly& a : report.listed) {
        // Row 0 is the header, so rows 1 to 100 000 are filled. The counts in the summary are not
        // affected by this limit.
        if (row > workbook_rows) break;
        s.text(row, 0, rule_info(a.rule).code);
        s.text(row, 1, severity_text(a.rule));
        s.number(row, 2, static_cast<double>(a.line));
        s.text(row, 3, a.column);
        s.text(row, 4, a.value);
        s.text(row, 5, a.detail);
        ++row;
    }
    s.width(5, 60);
}

} // namespace

std::filesystem::path check_text_path(const std::string& stem) {
    return Dossier_Export / std::filesystem::path("FEC ORV " + stem + " controle.txt");
}

std::filesystem::path check_workbook_path(const std::string& stem) {
    return Dossier_Export / std::filesystem::path("FEC ORV " + stem + " controle.xlsx");
}

std::string exercise_text(const FecCheckReport& report) {
    // Both bounds are needed, just as LinePass::dates() compares nothing when one is missing.
    if (!report.start || !report.end)
        return "inconnu (date de clôture absente du nom du fichier) : dates non comparées";
    std::string s = "du " + dmy_text(*report.start) + " au " + dmy_text(*report.end);
    if (report.start_assumed)
        s += " (début supposé : lendemain de la date de clôture un an plus tôt)";
    return s;
}

std::string check_report_text(const FecCheckReport& report) {
    std::string out = "Regle;Gravite;Ligne;Colonne;Valeur;Detail";
    out += platform_line_end;
    for (const FecCheckAnomaly& a : report.listed) {
        out += rule_info(a.rule).code;
        out += ';';
        out += severity_text(a.rule);
        out += ';';
        out += std::to_string(a.line);
        out += ';';
        // Column, value and detail can carry text from the file, including a semicolon, so they go
        // through put_text_field(). The code, severity and line number are appended as they are.
        put_text_field(out, a.column, ';');
        out += ';';
        put_text_field(out, a.value, ';');
        out += ';';
        put_text_field(out, a.detail, ';');
        out += platform_line_end;
    }
    return out;
}

std::optional<std::string> write_check_workbook(const FecCheckReport& report,
                                                const std::filesystem::path& path) {
    lxw_workbook_options options{};
    // Each row is flushed to disk once a later one begins, which keeps memory low with many
    // anomalies but forbids going back to an earlier row.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    if (!wb) return std::string("création du classeur impossible");
    lxw_error error = LXW_NO_ERROR;
    Sheet summary(wb, "SYNTHESE", error);
    Sheet anomalies(wb, "ANOMALIES", error);
    summary_sheet(report, summary);
    anomalies_sheet(report, anomalies);
    // Called even after a failed write, because it also frees the workbook. The file itself is put
    // together here, so its result counts as much as the earlier error.
    const lxw_error closed = workbook_close(wb);
    // The library's own texts are English: the user reads its error number.
    if (error || closed)
        return "écriture du classeur impossible (erreur " +
               std::to_string(static_cast<int>(error ? error : closed)) + " de libxlsxwriter)";
    return std::nullopt;
}

} // namespace orv
