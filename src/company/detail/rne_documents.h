#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/value.h"

// The documents a company filed at the national companies register: its accounts as filed, its
// accounts keyed in as data, and its deeds, saved in a folder of their own for the SIREN with a
// journal of every call.

namespace orv {

struct Settings;

inline constexpr std::string_view NomFichier_Identifiants_INPI = "Identifiants_API_INPI.txt";

struct InpiCredentials {
    std::string user;
    std::string password;
};
struct CredentialsRead {
    std::optional<InpiCredentials> credentials;
    Text failure; // the reader's whole message
};
CredentialsRead API_INPI_lecture_des_identifiants(const std::filesystem::path& file);

struct RneDocument {
    std::string type; // "bilans", "bilansSaisis" or "actes"
    std::string id;   // as the download address needs it
    std::string file_name;
};
// The documents of the list answer in the order they are fetched. When an entry cannot be named,
// `failure` holds the reason and `documents` the entries before it, which are still fetched.
struct DocumentList {
    std::vector<RneDocument> documents;
    std::optional<std::string> failure;
};
DocumentList read_document_list(std::string_view body, const std::string& siren);

// A keyed-in accounts answer written again: two-space indent, keys in order, \u escapes.
std::optional<std::string> rewrite_bilan_saisi(std::string_view body);

// The SIREN folder as the folder rule gives it, relative to the working directory.
std::filesystem::path siren_folder_path(std::u32string_view folder, std::u32string_view siren);

struct RneOutcome {
    bool ok = false;
    // Success: the text after "{name} : ". Failure: the text after "Erreur : {name} : ".
    Text message;
};
// Steps after the argument checks: credentials, login, folder, journal, list and documents.
RneOutcome API_INPI_DOCUMENTS_telecharger(std::u32string_view siren, std::u32string_view folder,
                                          const Settings& settings,
                                          const std::filesystem::path& root);

} // namespace orv
