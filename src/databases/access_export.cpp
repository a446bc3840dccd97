/*
 * Runs a SQL query against one Access database, or against the databases of a folder whose names
 * match a pattern, and exports the rows as a text file and a workbook. User text first becomes a
 * database name, a pattern or an export base path; the query functions then collect rows, and
 * write_access_export puts the two files side by side. Failures come back as French messages ready
 * to show, and query failures also go to the trace. A result without rows writes nothing.
 */
#include "databases/detail/access_export.h"

#include <cstdio>

#include "base/file_io.h"
#include "base/trace.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "databases/detail/odbc_query.h"
#include "databases/detail/shell_pattern.h"

namespace orv {

namespace {

// The tail is compared in lower case, so Base.AccDb counts; ending must therefore stay in lower
// case.
bool ends_with_accdb(std::u32string_view text) {
    constexpr std::u32string_view ending = U".accdb";
    if (text.size() < ending.size()) return false;
    std::u32string_view tail = text.substr(text.size() - ending.size());
    for (size_t i = 0; i < ending.size(); ++i)
        if (to_lower(tail[i]) != ending[i]) return false;
    return true;
}

Text with_accdb(std::u32string_view text) {
    Text out(text);
    if (!ends_with_accdb(out)) out += U".ACCDB";
    return out;
}

// Appends to the last component rather than replacing an extension: ventes.2024 gives
// ventes.2024.txt.
std::filesystem::path with_suffix(const std::filesystem::path& base, const char* suffix) {
    std::filesystem::path p = base;
    p += suffix;
    return p;
}

// Used while another error is being returned, so its own outcome is dropped.
void remove_quietly(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

Text utf8(const std::string& s) { return from_utf8(s); }

} // namespace

Text accdb_database_name(std::u32string_view text) {
    return with_accdb(replace_all(text, U"\\", U"/"));
}

// Unlike in accdb_database_name, backslashes are kept; vente* becomes vente*.ACCDB.
Text accdb_pattern(std::u32string_view text) { return with_accdb(text); }

// A bare name goes to Dossier_Export under root, a relative path such as sous\ventes to
// root/sous/ventes, and an absolute one is used as it is. No extension is added here;
// write_access_export does that.
std::filesystem::path accdb_export_base(std::u32string_view text,
                                        const std::filesystem::path& root) {
    Text name = replace_all(text, U"\\", U"/");
    std::filesystem::path p = path_from_text(name);
    if (!contains(name, U'/')) return root / Dossier_Export / p;
    return p.is_absolute() ? p : root / p;
}

std::optional<Text> write_access_export(const ResultTable& table, const std::string& query,
                                        const std::filesystem::path& base) {
    const std::filesystem::path txt = with_suffix(base, ".txt");
    const std::filesystem::path xlsx = with_suffix(base, ".xlsx");
    std::error_code ec;
    std::filesystem::path folder = base.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
        return U"le dossier " + path_text(folder) + U" n'existe pas";

    // The text file goes through its own temporary file; the workbook is built beside its
    // target too, and both are renamed only once both are complete.
    const std::filesystem::path xlsx_tmp = temporary_path_for(xlsx);
    // Built first and under its temporary name: a failure here, or in the text file next, leaves
    // an existing workbook in place.
    if (std::optional<Text> e = write_access_workbook(table, query, xlsx_tmp)) {
        remove_quietly(xlsx_tmp);
        return U"écriture de " + path_text(xlsx) + U" impossible : " + *e;
    }
    if (std::optional<Text> e = write_file_atomically(txt, table_text(table))) {
        remove_quietly(xlsx_tmp);
        return U"écriture de " + path_text(txt) + U" impossible : " + *e;
    }
    std::filesystem::rename(xlsx_tmp, xlsx, ec);
    if (ec) {
        remove_quietly(xlsx_tmp);
        return U"écriture de " + path_text(xlsx) + U" impossible : " + utf8(file_error_reason(ec));
    }
    return std::nullopt;
}

// Only the last component is matched loosely; the folder must already be spelled right.
// Stock.ACCDB finds stock.accdb when that is the sole candidate; if there is none, or the folder
// cannot be opened, path comes back unchanged.
std::filesystem::path existing_case(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
    // The ".ACCDB" the name rule adds is written for file systems that ignore letter case: on
    // the others, the one file whose name differs only by case is the one meant.
    std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    Text wanted = path_text(path.filename());
    std::filesystem::path found;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        Text file = path_text(it->path().filename());
        // Equal length is needed before wanted is indexed by the positions of file.
        if (file.size() != wanted.size()) continue;
        bool same = true;
        for (size_t i = 0; same && i < file.size(); ++i)
            same = to_lower(file[i]) == to_lower(wanted[i]);
        if (!same) continue;
        if (!found.empty()) return path; // two candidates: guess neither
        found = it->path();
    }
    return found.empty() ? path : found;
}

AccdbOutcome accdb_sql_export(const Text& name, const std::filesystem::path& database,
                              const std::string& query, const std::filesystem::path& export_base,
                              const Settings& settings) {
    std::error_code ec;
    QueryOutcome q;
    // A path that is not a regular file is turned into a connection failure without running the
    // query, and follows the same reporting below.
    if (!std::filesystem::is_regular_file(database, ec)) {
        q.failure = QueryOutcome::Failure::connection;
        q.reason = "fichier introuvable";
    } else {
        q = run_access_query(settings.Pilote_ODBC_Access, database, query);
    }
    const Text shown = path_text(database);
    if (q.failure != QueryOutcome::Failure::none) {
        diagnostic_line("Erreur lors de la récupération des données dans " + to_utf8(shown) + ": " +
                        one_line(q.reason));
        Text what = q.failure == QueryOutcome::Failure::connection
                        ? U"la base " + shown + U" n'a pas pu être ouverte : "
                        : U"la requête a échoué sur la base " + shown + U" : ";
        return {AccdbOutcome::Shown::error,
                U"Erreur : " + name + U" : " + what + utf8(q.reason) + U" ; aucun export écrit."};
    }
    // No rows is not an error: only the trace says so, and earlier export files are left as they
    // are.
    if (q.table.rows.empty()) {
        diagnostic_line("Aucune donnée trouvée selon les critères spécifiés.");
        return {};
    }
    if (std::optional<Text> e = write_access_export(q.table, query, export_base))
        return {AccdbOutcome::Shown::error, U"Erreur : " + name + U" : " + *e};
    return {};
}

AccdbOutcome accdb_dossier_sql_export(const Text& name, const std::filesystem::path& folder,
                                      const Text& pattern, const std::string& query,
                                      const std::filesystem::path& export_base,
                                      const Settings& settings) {
    const Text prefix = U"Erreur : " + name + U" : ";
    std::vector<std::filesystem::path> databases;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    // The listing is not recursive and its order is unspecified, so the order of the combined rows
    // is too. The suffix is tested apart from the pattern, so that a pattern of * still takes only
    // .accdb names.
    for (; !ec && it != end; it.increment(ec)) {
        Text file = path_text(it->path().filename());
        if (ends_with_accdb(file) && shell_match_nocase(pattern, file))
            databases.push_back(it->path());
    }
    // A listing that fails, at opening or midway, stops here, before a query runs on a partial
    // set.
    if (ec)
        return {AccdbOutcome::Shown::error, prefix + U"le dossier " + path_text(folder) +
                                                U" ne peut pas être lu : " +
                                                utf8(file_error_reason(ec))};
    if (databases.empty())
        return {AccdbOutcome::Shown::no_match,
                U"Aucune base de données Access (*.accdb) comportant l'expression " + pattern +
                    U" trouvée dans le dossier sélectionné."};

    ResultTable combined;
    size_t failures = 0;
    Text first_failure;
    for (const std::filesystem::path& db : databases) {
        // A failing database does not stop the others; it is traced and counted, and only the
        // first is quoted to the user.
        QueryOutcome q = run_access_query(settings.Pilote_ODBC_Access, db, query);
        std::string file = to_utf8(path_text(db.filename()));
        if (q.failure == QueryOutcome::Failure::none) {
            append_result(combined, q.table);
            continue;
        }
        diagnostic_line((q.failure == QueryOutcome::Failure::query
                             ? "Erreur lors de l'exécution de la requête SQL dans "
                             : "Erreur lors de la récupération des données dans ") +
                        file + ": " + one_line(q.reason));
        if (failures++ == 0) first_failure = utf8(file) + U" (" + utf8(q.reason) + U")";
    }
    if (combined.rows.empty()) {
        diagnostic_line("Aucune donnée trouvée selon les critères spécifiés.");
    } else if (std::optional<Text> e = write_access_export(combined, query, export_base)) {
        // An export failure takes precedence over database failures, which then remain only in the
        // trace.
        return {AccdbOutcome::Shown::error, prefix + *e};
    }
    // Reached after the export was written, so an error outcome can go with new files on disk.
    // With 2 failures among 5 databases the count reads "2 bases sur 5".
    if (failures) {
        Text count = from_ascii(std::to_string(failures)) + U" base" + (failures > 1 ? U"s" : U"") +
                     U" sur " + from_ascii(std::to_string(databases.size()));
        return {AccdbOutcome::Shown::error,
                prefix + count + U" en échec, la première : " + first_failure +
                    (combined.rows.empty() ? U" ; aucun export écrit."
                                           : U" ; l'export ne contient que les autres bases.")};
    }
    return {};
}

} // namespace orv
