#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The settings file: what it may hold, the defaults, and the reading of it (once per operation,
// by the operation itself).
namespace orv {

// What the user may set in the settings file. Every member starts at its built-in default; a
// missing file or key keeps it.
struct Settings {
    // Key "Editeur_texte": the program that opens a file and returns once the user closes it,
    // either a program name or path, or an array holding the program and its first arguments.
    // The file to open is passed as the last argument; no shell is involved. Empty: the
    // platform's default editor.
    std::vector<std::string> text_editor;
    // Keys "Mention_droits", "Adresse_page_infos" and "Adresse_page_plan_comptes": the rights
    // notice and the two addresses that the FEC analysis workbook shows.
    std::string Mention_droits = "© Orvane - tous droits réservés";
    std::string Adresse_page_infos = "https://orvane.fr/infos";
    std::string Adresse_page_plan_comptes = "https://orvane.fr/plan-comptes";
    // Key "Texte_lien_infos": the text of the About window's link to Adresse_page_infos.
    std::string Texte_lien_infos = "Site d'informations Orvane";
    // Keys "Serveur_mel_assistance", "Port_mel_assistance", "Compte_mel_assistance",
    // "Mdp_mel_assistance", "Destinataires_mel_assistance": the support mailbox of the problem
    // report. No default account and never a default password: unset, the report names these
    // keys instead of sending. Recipients: one text with ";" or "," between addresses, or an array.
    std::string Serveur_mel_assistance;
    long Port_mel_assistance = 465;
    std::string Compte_mel_assistance;
    std::string Mdp_mel_assistance;
    std::vector<std::string> Destinataires_mel_assistance;
    // Key "Certificats_CA_supplementaires": a PEM file of certificates trusted for TLS in
    // addition to the system's (a company's own CA, a test CA).
    std::string Certificats_CA_supplementaires;
    // Keys "Delai_connexion_mel" and "Delai_total_mel", in seconds (decimals allowed): how long a
    // mail may wait for the server to answer the connection, and for the whole exchange.
    double Delai_connexion_mel = 30;
    double Delai_total_mel = 120;
    // Key "Pilote_ODBC_Access": the ODBC driver name of the Access exports' connection string.
    std::string Pilote_ODBC_Access = "Microsoft Access Driver (*.mdb, *.accdb)";
    // Keys "Base_API_SIRENE", "Base_avis_SIRENE" and "Base_API_RNE": scheme and host of the
    // company register services; the request paths after the host are fixed.
    std::string Base_API_SIRENE = "https://api.insee.fr";
    std::string Base_avis_SIRENE = "https://api-avis-situation-sirene.insee.fr";
    std::string Base_API_RNE = "https://registre-national-entreprises.inpi.fr";
    // Keys "Delai_connexion_secondes" and "Delai_total_secondes": how long a web call may wait
    // for the connection, and for the whole exchange, before it gives up with a message.
    double Delai_connexion_secondes = 30;
    double Delai_total_secondes = 300;
    // Key "Taille_max_reponse_Mo": the largest answer a web call accepts, in megabytes of 2^20
    // bytes; past it the transfer stops and nothing is written.
    long Taille_max_reponse_Mo = 200;

    // The numeric keys whose value cannot be used (a port of 465.5, a delay of 0, a text): each
    // keeps its default here, and the operations that use it refuse to run, naming the key,
    // rather than go on with a value the user did not write. Key to message.
    std::map<std::string, std::string> refused;
};

// The message of the first of `keys` that was refused, if any.
std::optional<std::string> refused_setting(const Settings& settings,
                                           std::initializer_list<std::string_view> keys);

// ORVANE_CONFIG when set, else orvane/orvane.toml in the user's configuration folder.
std::filesystem::path settings_path();

// Read afresh at each call, so that a change of the file is seen without a restart. A file that
// is not valid TOML counts as missing (a trace line says why).
Settings load_settings();
Settings parse_settings(std::string_view toml_text);

} // namespace orv
