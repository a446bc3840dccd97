/*
 * Writes the loaded FEC lines to a processed text file and a workbook, then puts both in place as
 * a pair. write_fec_outputs builds them at the same time under temporary names, the workbook on a
 * second thread, and waits for both before it acts on a failure of either. Only then does
 * replace_both rename them, undoing the first rename if the second fails. Success is an empty
 * optional; otherwise a French message is returned.
 */
#include <future>

#include "base/file_io.h"
#include "base/trace.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "fec/export/shared_writing.h"
#include "fec/export/table_text.h"
#include "fec/io/delimited.h"
#include "fec/load/processed_file.h"
#include "fec/workbook/workbook.h"

namespace orv {

namespace {

// The text in from must not be empty, or the search would never end. It resumes after the inserted
// text, so a replacement containing from is not replaced again.
std::string replace_all_bytes(std::string s, std::string_view from, std::string_view to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

std::string cannot_replace(const std::string& fec_name, const std::filesystem::path& shown,
                           const std::string& reason) {
    return "Erreur : FEC " + fec_name + " : impossible de remplacer " + shown.string() + " : " +
           reason + ". Rien n'a été chargé.";
}

// The two renames, as one step: the earlier processed file is kept under a second name until the
// workbook is in place too, and put back when it cannot be.
std::optional<std::string> replace_both(AtomicFile& text, AtomicFile& book,
                                        const std::string& fec_name,
                                        const std::filesystem::path& text_path,
                                        const std::filesystem::path& book_path) {
    std::error_code ec;
    // A folder in the way cannot be replaced: said before anything moves.
    for (const auto& [target, shown] :
         {std::pair{book.target(), book_path}, std::pair{text.target(), text_path}})
        if (std::filesystem::is_directory(target, ec))
            return cannot_replace(fec_name, shown, file_error_reason(EISDIR));
    const std::filesystem::path kept = temporary_path_for(text.target()).concat(".old");
    const bool had_text = std::filesystem::exists(text.target(), ec);
    if (had_text) {
        // A link cannot be created over a leftover of the same name.
        std::filesystem::remove(kept, ec);
        // A hard link keeps the earlier content reachable without copying it; the copy serves
        // where links cannot be made.
        std::filesystem::create_hard_link(text.target(), kept, ec);
        if (ec) std::filesystem::copy_file(text.target(), kept, ec);
        if (ec) return cannot_replace(fec_name, text_path, file_error_reason(ec));
    }
    auto forget_kept = [&] {
        if (had_text) remove_soon(kept);
    };
    std::string reason;
    if (!text.commit(reason)) {
        forget_kept();
        return cannot_replace(fec_name, text_path, reason);
    }
    trace("Le fichier " + text_path.string() + " a été généré avec succès.");
    // From here a failure must also undo the text's rename, since that file is already in place.
    if (!book.commit(reason)) {
        std::string failure = cannot_replace(fec_name, book_path, reason);
        std::error_code back;
        if (had_text) {
            if (file_fault_due(FileStep::rename))
                back = std::error_code(errno, std::generic_category());
            else
                std::filesystem::rename(kept, text.target(), back);
        } else {
            // There was no earlier file, so going back means removing the new one.
            std::filesystem::remove(text.target(), back);
        }
        if (back)
            failure += " Le fichier " + text_path.string() +
                       " n'a pas pu être remis dans son état précédent (" +
                       file_error_reason(back) + ") : l'ancien est conservé sous le nom " +
                       kept.filename().string() + ".";
        return failure;
    }
    forget_kept();
    return std::nullopt;
}

} // namespace

std::filesystem::path processed_file_path(const std::string& fec_name) {
    return Dossier_Export / std::filesystem::path("FEC ORV " + fec_name);
}

// For example, 123.TXT gives "FEC ORV 123.xlsx" under Dossier_Export.
std::filesystem::path workbook_file_path(const std::string& fec_name) {
    std::string name = replace_all_bytes("FEC ORV " + fec_name, ".TXT", ".xlsx");
    return Dossier_Export / std::filesystem::path(replace_all_bytes(name, ".txt", ".xlsx"));
}

std::optional<std::string> write_fec_outputs(const Workspace& ws, const FecTable& lines,
                                             const std::string& fec_name, char separator,
                                             Progress* progress) {
    std::optional<ProgressStep> step;
    if (progress) {
        step.emplace(*progress, U"Classeur", lines.rows());
        if (step->check_now()) return to_utf8(interruption_message);
    }
    const std::filesystem::path text_path = processed_file_path(fec_name);
    const std::filesystem::path book_path = workbook_file_path(fec_name);
    AtomicFile text(ws.at(text_path));
    // Only the text goes through open and close here; write_workbook is given the book's temporary
    // path to fill.
    AtomicFile book(ws.at(book_path));
    std::string reason;
    if (!text.open(reason))
        return "Erreur : FEC " + fec_name + " : impossible d'écrire le fichier traité " +
               text_path.string() + " : " + reason + ". Rien n'a été chargé.";
    text.write_directly();
    // The two files only read the lines: the workbook is built on a second thread meanwhile,
    // which then takes its share of the text's lines, and joined before anything is renamed.
    SharedWriting shares;
    // The lambda works on locals by reference; the future's destructor waits for the thread, so
    // they outlive it even on an early exit. close_shares, declared later, is destroyed before
    // that wait.
    std::future<std::optional<std::string>> workbook = std::async(std::launch::async, [&] {
        std::optional<std::string> failure = write_workbook(lines, book.temp_path(), ws.settings);
        shares.help();
        return failure;
    });
    // Before the workbook is waited for, however the text's writing ends.
    struct CloseShares {
        SharedWriting& shares;
        ~CloseShares() { shares.close(); }
    } close_shares{shares};
    TableTextOptions options;
    options.separator = separator;
    options.latin1 = true;
    options.processed_file = true;
    options.progress = progress;
    options.help = &shares;
    TableTextResult written;
    try {
        written = write_table_text(lines, nullptr, text, options);
    } catch (const std::exception&) {
        // Turned into an ordinary failure, so that the workbook's thread is still joined below.
        written.ok = false;
        written.error = "mémoire insuffisante";
    }
    // A failed close counts as a failed writing.
    if (written.ok && !text.close(reason)) {
        written.ok = false;
        written.error = reason;
    }
    // Closed before get(), which waits for the second thread and so for shares.help(). The
    // destructor of close_shares closes it once more on the way out.
    shares.close();
    std::optional<std::string> book_failure;
    try {
        // get() rethrows here what the second thread threw.
        book_failure = workbook.get();
    } catch (const std::exception&) {
        book_failure = "mémoire insuffisante";
    }
    // Checked first, so that an interruption is reported as such and not as a failure it may have
    // caused.
    if (progress && progress->check_now()) return to_utf8(interruption_message);
    if (!written.ok) return table_text_failure(written, text_path) + " Rien n'a été chargé.";
    if (book_failure)
        return "Erreur : FEC " + fec_name + " : impossible d'écrire le classeur " +
               book_path.string() + " : " + *book_failure + ". Rien n'a été chargé.";
    // The content must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (auto failure = sync_file(book.temp_path()))
        return "Erreur : FEC " + fec_name + " : impossible d'écrire le classeur " +
               book_path.string() + " : " + to_utf8(*failure) + ". Rien n'a été chargé.";
    return replace_both(text, book, fec_name, text_path, book_path);
    return std::nullopt;
}

} // namespace orv
