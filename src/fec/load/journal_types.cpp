/*
 * Reads the journal types of one company from a semicolon-separated UTF-8 file. The header is
 * checked first and gives the positions of the three needed columns, then each line of that
 * company adds its type to its journal code's list. Types are added as lines are read, so after a
 * refusal the map may already hold some.
 */
#include "fec/load/journal_types.h"

#include <fstream>
#include <sstream>

#include "base/trace.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "fec/io/delimited.h"

namespace orv {

std::optional<Text> read_journal_types(const std::filesystem::path& file, const std::string& siren,
                                       JournalTypes& types, bool& present) {
    std::error_code ec;
    present = std::filesystem::exists(file, ec);
    const std::string shown_name =
        std::string("Données ORV\\") + std::string(NomFichier_FEC_JOURNAUX);
    if (!present) {
        trace("Le fichier " + shown_name +
              " n'existe pas. Les types de journaunaux ne sont pas traités");
        return std::nullopt;
    }
    const std::string prefix = "Erreur : fichier des types de journaux " + shown_name;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    if (!in && !in.eof()) return from_utf8(prefix + " illisible.");
    std::string data = all.str();
    // Left in place, the byte order mark would become part of the first column's name, and a
    // leading SIREN would not be recognised.
    if (data.rfind("\xEF\xBB\xBF", 0) == 0) data.erase(0, 3);
    if (!valid_utf8(data)) return from_utf8(prefix + " : le fichier n'est pas en UTF-8.");
    DelimitedReader reader(data, ';');
    std::vector<std::string_view> fields;
    if (!reader.next(fields)) return from_utf8(prefix + " : ligne d'en-tête absente.");
    const size_t width = fields.size();
    int col_siren = -1, col_code = -1, col_type = -1;
    for (size_t k = 0; k < fields.size(); ++k) {
        std::string_view f = fields[k];
        // Of two columns with the same name the first is used.
        if (f == "SIREN" && col_siren < 0) col_siren = static_cast<int>(k);
        if (f == "JournalCode" && col_code < 0) col_code = static_cast<int>(k);
        if (f == "TypeJournal" && col_type < 0) col_type = static_cast<int>(k);
    }
    for (auto [col, name] : {std::pair{col_siren, "SIREN"}, std::pair{col_code, "JournalCode"},
                             std::pair{col_type, "TypeJournal"}})
        if (col < 0)
            return from_utf8(prefix + " : la colonne " + name + " manque dans la ligne d'en-tête.");
    auto field = [&](int k) {
        // A line may have fewer fields than the header; those it lacks read as empty.
        const auto at = static_cast<size_t>(k);
        return at < fields.size() ? fields[at] : std::string_view();
    };
    while (reader.next(fields)) {
        if (fields.size() > width)
            return from_utf8(prefix + ", ligne " + std::to_string(reader.line()) + " : " +
                             std::to_string(fields.size()) +
                             " champs alors que l'en-tête n'en compte que " +
                             std::to_string(width) + ".");
        if (field(col_siren) != siren) continue;
        // A type given twice is kept twice, and an empty one is kept too.
        types[std::string(field(col_code))].emplace_back(field(col_type));
    }
    // The loop ends without saying why, so a quote left open is looked for here.
    if (reader.unclosed_quote())
        return from_utf8(prefix + ", ligne " + std::to_string(reader.line()) +
                         " : guillemet jamais refermé.");
    return std::nullopt;
}

} // namespace orv
