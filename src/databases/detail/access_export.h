#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/settings.h"
#include "databases/detail/result_table.h"
#include "engine/value.h"

namespace orv {

// Name rules of the Access exports, on the texts as evaluated (quotes already removed).
Text accdb_database_name(std::u32string_view text); // "\" to "/", ".ACCDB" added when missing
Text accdb_pattern(std::u32string_view text);       // ".ACCDB" added when missing
// The export name without its two extensions: in "Exports" under `root` when it holds no "/".
std::filesystem::path accdb_export_base(std::u32string_view text,
                                        const std::filesystem::path& root);

// The path itself when it exists, else the one file of its folder whose name differs only by
// letter case.
std::filesystem::path existing_case(const std::filesystem::path& path);

// Writes "{base}.txt" and "{base}.xlsx" from one table: both complete, or neither touched.
std::optional<Text> write_access_export(const ResultTable& table, const std::string& query,
                                        const std::filesystem::path& base);
// The workbook alone, at `path`: "DONNEES" then "SOURCE" in one pass.
std::optional<Text> write_access_workbook(const ResultTable& table, const std::string& query,
                                          const std::filesystem::path& path);

struct AccdbOutcome {
    enum class Shown { success, no_match, error };
    Shown shown = Shown::success;
    Text text; // the no-match message or the whole error message
};

// One database. `name` is the called name, for the messages.
AccdbOutcome accdb_sql_export(const Text& name, const std::filesystem::path& database,
                              const std::string& query, const std::filesystem::path& export_base,
                              const Settings& settings);

// Every database of `folder` whose name ends in ".accdb" and matches `pattern` (already given its
// ending), results stacked. A database that fails does not stop the others; the call then ends
// with an error that counts the failures and names the first.
AccdbOutcome accdb_dossier_sql_export(const Text& name, const std::filesystem::path& folder,
                                      const Text& pattern, const std::string& query,
                                      const std::filesystem::path& export_base,
                                      const Settings& settings);

} // namespace orv
