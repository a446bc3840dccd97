/*
 * Checks one FEC file and leaves a text list and a workbook as its report. The built-in evaluates
 * and validates its arguments, makes sure the export folder exists, has check_fec_file read the
 * file, then passes the report to write_outputs and sums it up in one message. Both output names
 * come from the stem of the FEC file's name. Anomalies in the file are a normal result; an error
 * means that the arguments, the reading or the writing failed.
 */
#include "fec/check/builtins_fec_check.h"

#include <cerrno>

#include "base/file_io.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "engine/text_form.h"
#include "fec/check/fec_check.h"
#include "fec/check/fec_check_report.h"
#include "fec/load/fec_loader.h"

namespace orv {

namespace {

// French keeps the singular for zero: 0 ligne, 1 ligne, 2 lignes.
std::string plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n > 1 ? many : one);
}

Text controler_error(const std::string& cause) {
    return from_utf8("Erreur : FEC_CONTROLER : " + cause);
}

// The two outputs, complete or not at all: the workbook is written and flushed beside its
// target, the list replaces its own, then the workbook takes its place.
std::optional<std::string> write_outputs(const Workspace& ws, const FecCheckReport& report,
                                         const std::string& stem) {
    const std::filesystem::path text_path = check_text_path(stem);
    const std::filesystem::path book_path = check_workbook_path(stem);
    const std::filesystem::path book = ws.at(book_path);
    // Being beside the target keeps the temporary file on the same file system, where a rename can
    // replace the old workbook in one step.
    const std::filesystem::path book_temp = temporary_path_for(book);
    // The error of the removal is dropped, so that the message keeps the cause of the first
    // failure.
    auto forget_temp = [&] {
        std::error_code ignored;
        std::filesystem::remove(book_temp, ignored);
    };
    if (auto failure = write_check_workbook(report, book_temp)) {
        forget_temp();
        return "impossible d'écrire " + book_path.string() + " : " + *failure;
    }
    // Flushed before the rename; otherwise a crash could leave the final name on a workbook whose
    // contents never reached the disk.
    if (auto failure = sync_file(book_temp)) {
        forget_temp();
        return "impossible d'écrire " + book_path.string() + " : " + to_utf8(*failure);
    }
    // The first output to be replaced. A failure up to here leaves the earlier list and workbook
    // in place.
    if (auto failure = write_file_atomically(ws.at(text_path), check_report_text(report))) {
        forget_temp();
        return "impossible d'écrire " + text_path.string() + " : " + to_utf8(*failure);
    }
    std::error_code ec;
    // When a fault is due at this step, errno supplies the error and the rename is skipped, so the
    // branch below runs as it would after a real failure.
    if (file_fault_due(FileStep::rename))
        ec = std::error_code(errno, std::generic_category());
    else
        std::filesystem::rename(book_temp, book, ec);
    // The new list is already in place and is not rolled back, which is why the message says it
    // was written.
    if (ec) {
        forget_temp();
        return "impossible de remplacer " + book_path.string() + " : " + file_error_reason(ec) +
               " (" + text_path.string() + " a été écrit)";
    }
    return std::nullopt;
}

std::string result_message(const FecCheckReport& report, const std::string& stem) {
    std::string m;
    if (report.total() == 0) {
        m = "FEC_CONTROLER : " + stem + " conforme : " + plural(report.lines, "ligne", "lignes") +
            ", " + plural(report.entries, "écriture", "écritures") + ", aucune anomalie.";
    } else {
        m = "FEC_CONTROLER : " + stem + " : " +
            plural(report.failed_rules(), "règle en défaut", "règles en défaut") + ", " +
            plural(report.total(), "anomalie", "anomalies") + " dont " +
            plural(report.blocking(), "bloquante", "bloquantes") + " : voir " +
            check_text_path(stem).generic_string();
    }
    // At most one note is added, and only if a separator is set. The conforming message already
    // ends with a full stop, so a space is enough; the other ends with a path and needs ". "
    // first. An assumed start must come with a start date, since it is dereferenced here.
    if (report.separator && report.start_assumed)
        m += (report.total() ? ". " : " ") + std::string("Début d'exercice supposé : ") +
             fec_check::dmy_text(*report.start) + ".";
    else if (report.separator && !report.end)
        m += (report.total() ? ". " : " ") +
             std::string("Date de clôture absente du nom : dates d'écriture non comparées à "
                         "l'exercice.");
    return m;
}

// The start of the exercise as the user wrote it: AAAAMMJJ, a real day.
std::optional<int32_t> start_date(const Value& v) {
    const std::string s = to_utf8(unquoted_text(v));
    // Exactly eight bytes are required before the date is read: 20240101 passes on, 2024-01-01 has
    // ten and is refused.
    if (s.size() != 8) return std::nullopt;
    return read_yyyymmdd(s);
}

} // namespace

// The order of the tests matters: arguments, path, start date and export folder are all settled
// before the file is read, and nothing is written until a report exists.
CallResult builtin_fec_controler(const BuiltinCall& call) {
    if (!call.has_args(1) && !call.has_args(2))
        return {controler_error("la fonction attend un ou deux arguments : nom_fichier_FEC et, "
                                "s'il est donné, date_début_exercice."),
                true};
    std::vector<Value> values;
    for (size_t k = 0; k < call.args.size(); ++k) {
        // Evaluated directly rather than through call.argument, so that the message can name the
        // argument that failed.
        EvalResult r = call.evaluate(k);
        if (r.error)
            return {
                controler_error(std::string(k == 0 ? "nom_fichier_FEC" : "date_début_exercice") +
                                " n'a pas pu être évalué : " + text_form_utf8(r.value)),
                true};
        values.push_back(std::move(r.value));
    }
    if (auto refused = call.refuse_control_characters(unquoted(values[0]))) return *refused;
    const Text path = unquoted_text(values[0]);
    if (trim(path).empty()) return {controler_error("aucun fichier FEC indiqué."), true};
    // Either slash ends the folder part, so a path typed with backslashes gives the bare file name
    // too.
    const size_t cut = path.find_last_of(U"/\\");
    const std::string name = to_utf8(cut == Text::npos ? path : path.substr(cut + 1));
    // Only the last extension goes: "a.b.txt" gives "a.b". Without a dot rfind returns npos, and
    // the minimum with the size keeps the whole name.
    const std::string stem = name.substr(0, std::min(name.rfind('.'), name.size()));
    std::optional<int32_t> start;
    if (values.size() == 2) {
        start = start_date(values[1]);
        if (!start)
            return {controler_error("date_début_exercice « " + text_form_utf8(unquoted(values[1])) +
                                    " » n'est pas une date AAAAMMJJ réelle."),
                    true};
        const std::optional<int32_t> closing = fec_closing_date(name);
        // Compared only when the file name gives a closing date; a start equal to that date is
        // accepted.
        if (closing && *start > *closing)
            return {controler_error("date_début_exercice " + fec_check::ymd_text(*start) +
                                    " est postérieure à la date de clôture " +
                                    fec_check::ymd_text(*closing) + " du nom du fichier."),
                    true};
    }
    const Workspace& ws = call.ctx.workspace;
    std::error_code ec;
    if (!std::filesystem::is_directory(ws.at(Dossier_Export), ec))
        return {controler_error("le dossier " + Dossier_Export.string() +
                                " n'existe pas : aucun rapport n'a été écrit."),
                true};
    const std::filesystem::path file = ws.at(std::filesystem::path(to_utf8(path)));
    std::string reason;
    std::optional<FecCheckReport> report;
    try {
        report = check_fec_file(file, name, start, reason);
    } catch (const std::bad_alloc&) {
        reason = "mémoire insuffisante";
    }
    if (!report)
        return {controler_error("impossible de lire " + to_utf8(path) + " : " + reason + "."),
                true};
    if (auto failure = write_outputs(ws, *report, stem))
        return {controler_error(*failure + "."), true};
    return call.done(from_utf8(result_message(*report, stem)));
}

} // namespace orv
