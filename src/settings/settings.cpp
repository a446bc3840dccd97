/*
 * Finds the TOML settings file, reads it and turns it into a Settings value. load_settings asks
 * settings_path for the location, reads the whole file and hands its text to parse_settings, which
 * starts from the defaults and overwrites them key by key. Problems do not reach the caller as
 * errors: an absent file gives the defaults silently, an unreadable one or invalid TOML gives them
 * with a trace.
 */
#include "settings/settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <toml++/toml.h>

#include "engine/trace.h"

namespace orv {

namespace {

// An unset variable and an empty one both come back as "", so callers need a single test.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A single text becomes a one-word command and is not split at spaces: "edit -w" stays one program
// name. Arguments need the array form, ["edit", "-w"]. An empty result means that no usable
// command was given.
std::vector<std::string> command_setting(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    if (!node) return {};
    if (auto program = node->value<std::string>()) {
        if (program->empty()) return {};
        return {*program};
    }
    std::vector<std::string> command;
    if (const toml::array* array = node->as_array()) {
        for (const toml::node& item : *array) {
            auto word = item.value<std::string>();
            // A command with anything but texts in it cannot be run as intended.
            if (!word) return {};
            command.push_back(*word);
        }
    }
    // Only the first word, the program, must not be empty; later empty words are kept as
    // arguments.
    if (!command.empty() && command.front().empty()) return {};
    return command;
}

} // namespace

std::filesystem::path settings_path() {
    if (std::string explicit_path = environment("ORVANE_CONFIG"); !explicit_path.empty())
        return explicit_path;
#ifdef _WIN32
    if (std::string appdata = environment("APPDATA"); !appdata.empty())
        return std::filesystem::path(appdata) / "orvane" / "orvane.toml";
    return {};
#else
    if (std::string xdg = environment("XDG_CONFIG_HOME"); !xdg.empty())
        return std::filesystem::path(xdg) / "orvane" / "orvane.toml";
    if (std::string home = environment("HOME"); !home.empty())
        return std::filesystem::path(home) / ".config" / "orvane" / "orvane.toml";
    return {};
#endif
}

Settings parse_settings(std::string_view toml_text) {
    Settings settings;
    try {
        // Parsing comes before the first assignment, so invalid TOML leaves every default in
        // place.
        toml::table table = toml::parse(toml_text);
        settings.text_editor = command_setting(table, "Editeur_texte");
        for (auto [key, member] :
             {std::pair{"Mention_droits", &Settings::Mention_droits},
              std::pair{"Adresse_page_infos", &Settings::Adresse_page_infos},
              std::pair{"Adresse_page_plan_comptes", &Settings::Adresse_page_plan_comptes},
              std::pair{"Texte_lien_infos", &Settings::Texte_lien_infos},
              std::pair{"Base_API_SIRENE", &Settings::Base_API_SIRENE},
              std::pair{"Base_avis_SIRENE", &Settings::Base_avis_SIRENE},
              std::pair{"Base_API_RNE", &Settings::Base_API_RNE},
              std::pair{"Certificats_CA_supplementaires",
                        &Settings::Certificats_CA_supplementaires}})
            if (auto text = table[key].value<std::string>()) settings.*member = *text;
        // A zero or negative delay would mean "wait for ever" to the web client: kept out.
        for (auto [key, member] :
             {std::pair{"Delai_connexion_secondes", &Settings::Delai_connexion_secondes},
              std::pair{"Delai_total_secondes", &Settings::Delai_total_secondes}})
            if (auto seconds = table[key].value<double>(); seconds && *seconds > 0)
                settings.*member = *seconds;
    } catch (const toml::parse_error& e) {
        trace("réglages ignorés : " + std::string(e.description()));
    }
    return settings;
}

Settings load_settings() {
    std::filesystem::path path = settings_path();
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return {};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file sets the failure bit on text, not on in, and so is still parsed, as empty
    // TOML.
    if (!in) {
        trace("réglages illisibles : " + path.string());
        return {};
    }
    return parse_settings(text.str());
}

} // namespace orv
