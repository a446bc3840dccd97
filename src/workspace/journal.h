#pragma once

#include <filesystem>
#include <optional>

#include "base/frontend.h"
#include "base/workspace.h"
#include "engine/value.h"

// The calculation journal and the text output file.
namespace orv {

// "Données ORV/JOURNALISATION.ORV" and "Exports/SORTIE_TXT.TXT".
std::filesystem::path journal_file();
std::filesystem::path sortie_txt_file();

// One entry per evaluation request (the caller checks "Journalisation des calculs"):
// the expression, " = ", the text form of the result with its points turned into commas.
// The failure's description when the journal cannot be written; the caller has already
// displayed the result, so it is only traced.
std::optional<Text> log_calculation(const Workspace& ws, const Text& expression,
                                    const Value& result);

// "Effacer le journal": the journal becomes an empty file, created when missing.
std::optional<Text> clear_log(const Workspace& ws);

// "Afficher le journal" and "Afficher sortie texte": the file in the text editor; neither the
// file's existence nor the editor's outcome is checked.
void view_log(const Workspace& ws, Frontend& frontend);
void view_SORTIE_TXT(const Workspace& ws, Frontend& frontend);

// One line appended to "SORTIE_TXT.TXT" in UTF-8; the folder "Exports" is never created.
std::optional<Text> append_text_output(const Workspace& ws, const Text& line);

} // namespace orv
