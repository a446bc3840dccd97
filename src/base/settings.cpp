/*
 * Finds the user's TOML file, reads it whole and turns it into a Settings value. Whatever goes
 * wrong, the caller gets a usable value: a missing, unreadable or malformed file leaves the
 * defaults. Numbers out of range or of the wrong type also keep their default, but a ready-made
 * message is stored under their key in `refused`, and refused_setting() lets the code that needs a
 * setting report it at that moment. Texts of the wrong type are passed over without a message.
 */
#include "base/settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <toml++/toml.h>

#include "base/trace.h"

namespace orv {

namespace {

// An unset variable and an empty one look the same to the callers, which test only for emptiness.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A single text is the program's name as a whole and is not split at spaces: "edit -w" names one
// program, while ["edit", "-w"] is a program and its argument. An empty result means no usable
// command.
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
    // An empty first word names no program, so the arguments after it are dropped too.
    if (!command.empty() && command.front().empty()) return {};
    return command;
}

// Accepts one text with addresses separated by semicolons or commas, or an array with one address
// per item. Blanks around each are trimmed and empty pieces skipped: "a ; b,,c" gives a, b and c.
std::vector<std::string> address_list(const toml::table& table, std::string_view key) {
    std::vector<std::string> addresses;
    auto keep = [&](std::string_view word) {
        size_t first = word.find_first_not_of(" \t");
        if (first == std::string_view::npos) return;
        size_t last = word.find_last_not_of(" \t");
        addresses.emplace_back(word.substr(first, last - first + 1));
    };
    if (auto text = table[key].value<std::string>()) {
        std::string_view rest = *text;
        for (;;) {
            size_t cut = rest.find_first_of(";,");
            // Without a further separator `cut` is npos, and substr then takes the whole
            // remainder, so the last address is kept before the loop ends.
            keep(rest.substr(0, cut));
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
        }
    } else if (const toml::array* array = table[key].as_array()) {
        for (const toml::node& item : *array)
            if (auto word = item.value<std::string>()) keep(*word);
    }
    return addresses;
}

// Shows a refused value much as the user typed it. Texts get their quotes back, so that a port
// given as "25" is seen to be a text and not the number 25.
std::string written_value(const toml::node& node) {
    std::ostringstream text;
    if (auto t = node.value_exact<std::string>())
        text << '"' << *t << '"';
    else
        node.visit([&](const auto& value) { text << value; });
    return text.str();
}

// A whole number from min to max, written without a fraction.
std::optional<long> whole_in(const toml::node& node, long min, long max) {
    // value_exact does no conversion: 25.0 is refused, not rounded to 25.
    std::optional<int64_t> number = node.value_exact<int64_t>();
    if (!number || *number < min || *number > max) return std::nullopt;
    return static_cast<long>(*number);
}

// Whole or decimal seconds; zero or less would mean "wait for ever" to libcurl.
std::optional<double> positive_seconds(const toml::node& node) {
    std::optional<double> seconds;
    if (auto whole = node.value_exact<int64_t>())
        seconds = static_cast<double>(*whole);
    else if (auto decimal = node.value_exact<double>())
        seconds = *decimal;
    // Written as a negated comparison so that NaN, which TOML allows, is refused as well; the
    // upper bound also stops infinity.
    if (!seconds || !(*seconds > 0) || *seconds > 1e6) return std::nullopt;
    return seconds;
}

// Absent keys are left alone. A refused one changes nothing but `refused`, so its member still
// holds the default, and callers must ask refused_setting() to tell the two cases apart.
void read_numbers(const toml::table& table, Settings& settings) {
    auto refuse = [&](std::string_view key, const toml::node& node, const char* expected) {
        settings.refused[std::string(key)] = "le réglage " + std::string(key) + " = " +
                                             written_value(node) + " est refusé : " + expected;
    };
    if (const toml::node* node = table.get("Port_mel_assistance")) {
        if (auto port = whole_in(*node, 1, 65535))
            settings.Port_mel_assistance = *port;
        else
            refuse("Port_mel_assistance", *node,
                   "un numéro de port entier de 1 à 65535 est attendu");
    }
    if (const toml::node* node = table.get("Taille_max_reponse_Mo")) {
        // Up to a million megabytes: beyond, the byte count would no longer fit.
        if (auto megabytes = whole_in(*node, 1, 1'000'000))
            settings.Taille_max_reponse_Mo = *megabytes;
        else
            refuse("Taille_max_reponse_Mo", *node,
                   "un nombre entier de mégaoctets supérieur à zéro est attendu");
    }
    // Each key is paired with a pointer to its member, so the four delays share one check and one
    // message. A new delay needs only another pair.
    for (auto [key, member] :
         {std::pair{"Delai_connexion_mel", &Settings::Delai_connexion_mel},
          std::pair{"Delai_total_mel", &Settings::Delai_total_mel},
          std::pair{"Delai_connexion_secondes", &Settings::Delai_connexion_secondes},
          std::pair{"Delai_total_secondes", &Settings::Delai_total_secondes}}) {
        const toml::node* node = table.get(key);
        if (!node) continue;
        if (auto seconds = positive_seconds(*node))
            settings.*member = *seconds;
        else
            refuse(key, *node, "un nombre de secondes supérieur à zéro est attendu");
    }
}

} // namespace

// The message of the first refused key, in the order the caller lists them; nothing when none of
// them was refused.
std::optional<std::string> refused_setting(const Settings& settings,
                                           std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys)
        if (auto it = settings.refused.find(std::string(key)); it != settings.refused.end())
            return it->second;
    return std::nullopt;
}

// ORVANE_CONFIG wins outright: its path is returned even if no file is there, with no fall back to
// the usual places. An empty path means that no variable gave a place to look.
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

// The parse comes before the first assignment, so a syntax error anywhere in the text discards the
// whole file and returns the defaults, not a half-filled value.
Settings parse_settings(std::string_view toml_text) {
    Settings settings;
    try {
        toml::table table = toml::parse(toml_text);
        // Assigned whether or not the key is there, so an absent key gives an empty command; the
        // texts below are overwritten only by a value that is a text.
        settings.text_editor = command_setting(table, "Editeur_texte");
        for (auto [key, member] :
             {std::pair{"Mention_droits", &Settings::Mention_droits},
              std::pair{"Adresse_page_infos", &Settings::Adresse_page_infos},
              std::pair{"Adresse_page_plan_comptes", &Settings::Adresse_page_plan_comptes},
              std::pair{"Texte_lien_infos", &Settings::Texte_lien_infos},
              std::pair{"Serveur_mel_assistance", &Settings::Serveur_mel_assistance},
              std::pair{"Compte_mel_assistance", &Settings::Compte_mel_assistance},
              std::pair{"Mdp_mel_assistance", &Settings::Mdp_mel_assistance},
              std::pair{"Certificats_CA_supplementaires",
                        &Settings::Certificats_CA_supplementaires},
              std::pair{"Pilote_ODBC_Access", &Settings::Pilote_ODBC_Access},
              std::pair{"Base_API_SIRENE", &Settings::Base_API_SIRENE},
              std::pair{"Base_avis_SIRENE", &Settings::Base_avis_SIRENE},
              std::pair{"Base_API_RNE", &Settings::Base_API_RNE}})
            if (auto text = table[key].value<std::string>()) settings.*member = *text;
        settings.Destinataires_mel_assistance = address_list(table, "Destinataires_mel_assistance");
        read_numbers(table, settings);
    } catch (const toml::parse_error& e) {
        trace("réglages ignorés : " + std::string(e.description()));
    }
    return settings;
}

Settings load_settings() {
    std::filesystem::path path = settings_path();
    std::error_code ec;
    // Having no file is an ordinary case and leaves no trace message. The error code overload
    // keeps a folder that cannot be searched from throwing.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return {};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // This catches a file that could not be opened. An empty file passes: inserting its empty
    // buffer marks `text` as failed, not `in`, and it is then parsed as a document without keys.
    if (!in) {
        trace("réglages illisibles : " + path.string());
        return {};
    }
    return parse_settings(text.str());
}

} // namespace orv
