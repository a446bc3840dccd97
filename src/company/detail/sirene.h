#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "company/detail/json_text_form.h"
#include "engine/value.h"

// The SIRENE directory: a company's or an establishment's record, and an establishment's
// situation notice.

namespace orv {

struct Settings;

inline constexpr std::string_view NomFichier_Token_INSEE = "Token_API_INSEE.txt";

// The token file's whole content, trimmed; or the French message that says why it cannot be had.
struct TokenRead {
    std::optional<std::string> token;
    Text failure;
};
TokenRead API_INSEE_DONNEES_lire_token(const std::filesystem::path& file, const Text& shown_name);

// The fields of a record file, in their order, in their text forms.
struct SireneRecord {
    std::vector<std::string> names;
    std::vector<std::string> values;
    std::optional<std::string> siren; // the record's `siren` field
    std::string company_name;         // empty when the answer gives none
};
// Nothing, with the French reason, when the document does not hold the record of its kind.
std::optional<SireneRecord> build_sirene_record(const ordered_json& document, bool siret,
                                                std::string* why);
// Two lines, each ended by CR LF: the names, then the values.
std::string record_file_text(const SireneRecord& record);

struct SireneLookup {
    bool ok = false;
    Text message; // failure: what follows "Erreur : {name} : "
    Text value;   // success: the number asked for and the company's name
    // The record's SIREN, set whenever the record was read, even when its file was not written.
    std::optional<Text> siren;
};
// Reads the token, checks the number, asks the directory and writes "reponse api {type}
// {number}.txt" in `root`.
SireneLookup API_INSEE_DONNEES_interroger_api_sirene(std::u32string_view number,
                                                     const Settings& settings,
                                                     const std::filesystem::path& root);

// The notice of the establishment written into the folder (folder rule applied here). Nothing on
// success; otherwise what follows "Erreur lors de la requête {name} {siret} : ".
std::optional<Text> API_INSEE_AVIS_SIRENE_telecharger(std::u32string_view siret,
                                                      std::u32string_view folder,
                                                      const Settings& settings,
                                                      const std::filesystem::path& root);
// The notice file the call writes, relative to the working directory.
std::filesystem::path notice_file_path(std::u32string_view siret, std::u32string_view folder);

// The base address without a final "/", so that the fixed paths join cleanly.
std::string base_address(const std::string& setting);

} // namespace orv
