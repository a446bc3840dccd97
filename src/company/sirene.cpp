/*
 * Looks up a French company number (SIREN or SIRET) over HTTPS and saves the reply as a two-line,
 * semicolon-separated text file; a second entry point downloads a PDF notice. A lookup reads the
 * token file, checks the number, sends the request, parses the JSON, flattens it into a
 * SireneRecord and writes that record under the root folder. A stage that fails ends the lookup
 * with a French message, so later stages rely on what earlier ones checked. The notice download
 * needs no token and shares the base address handling and the HTTPS client.
 */
#include "company/detail/sirene.h"

#include <unordered_map>

#include "base/file_io.h"
#include "base/platform_text.h"
#include "base/settings.h"
#include "base/unicode.h"
#include "company/detail/https_client.h"
#include "company/detail/siren_keys.h"

namespace orv {

namespace {

// A name written again keeps its first place and takes the new value.
class FieldList {
  public:
    // names.size() is read before the push, so it is the index the new entry gets; for a known
    // name, emplace changes nothing and hands back the earlier index. Setting a=1, b=2, a=3 leaves
    // names a, b and values 3, 2. Both vectors stay the same length, which the two rows of the
    // file depend on.
    void set(const std::string& name, std::string value) {
        auto [it, added] = index_.emplace(name, record_.names.size());
        if (added) {
            record_.names.push_back(name);
            record_.values.push_back(std::move(value));
        } else {
            record_.values[it->second] = std::move(value);
        }
    }
    // Moves the record out while index_ keeps its old positions, so no set may follow.
    SireneRecord take() { return std::move(record_); }

  private:
    SireneRecord record_;
    std::unordered_map<std::string, size_t> index_;
};

// A period is open when dateFin is absent or null; an entry that is not an object never counts as
// open.
bool is_current(const ordered_json& period) {
    if (!period.is_object()) return false;
    auto end = period.find("dateFin");
    return end == period.end() || end->is_null();
}

// The first period with no end, or null when every period has ended.
ordered_json* current_period(ordered_json& holder, const char* key) {
    // The pointer returned leads into holder itself, so the caller can edit the period in place.
    auto periods = holder.find(key);
    if (periods == holder.end() || !periods->is_array()) return nullptr;
    for (auto& period : *periods)
        if (is_current(period)) return &period;
    return nullptr;
}

std::string text_of(const ordered_json& object, const char* key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    return json_text_form(*it);
}

// A legal person has a name of its own; a natural person is named by first name and surname.
std::string name_from(const ordered_json* period, const ordered_json& unit) {
    // Both places are tried for a denomination before the second loop looks for a surname, so a
    // denomination in the unit wins over a surname in the period. A null period, as passed for a
    // SIRET, is skipped.
    for (const ordered_json* source : {period, &unit}) {
        if (!source) continue;
        if (std::string name = text_of(*source, "denominationUniteLegale"); !name.empty())
            return name;
    }
    for (const ordered_json* source : {period, &unit}) {
        if (!source) continue;
        std::string surname = text_of(*source, "nomUniteLegale");
        if (surname.empty()) continue;
        std::string first = text_of(unit, "prenom1UniteLegale");
        return first.empty() ? surname : first + " " + surname;
    }
    return {};
}

} // namespace

// Flattens the reply into name/value pairs. A reply without the expected root object gives nullopt
// and, if why is given, the reason; a missing period, address or name is no failure.
std::optional<SireneRecord> build_sirene_record(const ordered_json& document, bool siret,
                                                std::string* why) {
    const char* root_key = siret ? "etablissement" : "uniteLegale";
    if (!document.is_object() || !document.contains(root_key) || !document[root_key].is_object()) {
        if (why) *why = std::string("la réponse ne contient pas d'objet ") + root_key;
        return std::nullopt;
    }
    // A deep copy, since the SIREN branch erases a key from it and document is const.
    ordered_json subject = document[root_key];
    FieldList fields;
    std::string company_name;
    if (!siret) {
        ordered_json* period = current_period(subject, "periodesUniteLegale");
        ordered_json start; // null when every period has ended
        if (period) {
            // The open period's start date moves out of the nested array into a field of its own.
            // The erase must come before subject is walked below, because the whole array becomes
            // one field there.
            if (auto it = period->find("dateDebut"); it != period->end()) {
                start = *it;
                period->erase(it);
            }
        }
        company_name = name_from(period, subject);
        for (const auto& [key, value] : subject.items()) fields.set(key, json_text_form(value));
        fields.set("UniteLegaledateDebut", json_text_form(start));
    } else {
        // Nested parts are held back from the flat fields: the address is spread key by key
        // further down, the unit only supplies the company name, and of the periods only the open
        // one's start date is kept.
        static const std::string removed[] = {"uniteLegale", "adresse2Etablissement",
                                              "periodesEtablissement", "adresseEtablissement"};
        for (const auto& [key, value] : subject.items())
            if (std::find(std::begin(removed), std::end(removed), key) == std::end(removed))
                fields.set(key, json_text_form(value));
        ordered_json* period = current_period(subject, "periodesEtablissement");
        ordered_json start;
        if (period && period->contains("dateDebut")) start = (*period)["dateDebut"];
        fields.set("EtablissementdateDebut", json_text_form(start));
        // A key found in both the establishment and its address keeps its earlier column and takes
        // the address value.
        if (auto address = subject.find("adresseEtablissement");
            address != subject.end() && address->is_object())
            for (const auto& [key, value] : address->items())
                fields.set(key, json_text_form(value));
        if (auto unit = subject.find("uniteLegale"); unit != subject.end() && unit->is_object())
            company_name = name_from(nullptr, *unit);
    }
    SireneRecord record = fields.take();
    for (size_t k = 0; k < record.names.size(); ++k)
        if (record.names[k] == "siren") record.siren = record.values[k];
    record.company_name = std::move(company_name);
    return record;
}

// Names go on the first line and values on the second, in the same order, with a separator between
// fields but none at the end. Fields a and b holding 1 and 2 give a;b then 1;2.
std::string record_file_text(const SireneRecord& record) {
    std::string out;
    for (const auto* row : {&record.names, &record.values}) {
        for (size_t k = 0; k < row->size(); ++k) {
            if (k) out.push_back(';');
            out += delimited_field((*row)[k]);
        }
        out += "\r\n";
    }
    return out;
}

TokenRead API_INSEE_DONNEES_lire_token(const std::filesystem::path& file, const Text& shown_name) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return {std::nullopt, U"Le fichier " + shown_name + U" n'a pas été trouvé."};
    FileContent content = read_whole_file(file);
    auto fail = [&](const Text& reason) {
        return TokenRead{std::nullopt,
                         U"Erreur lors de la lecture du fichier " + shown_name + U": " + reason};
    };
    if (!content.ok) return fail(content.error);
    // A byte-order mark would otherwise be sent in front of the token.
    std::optional<Text> text = decode_platform(without_byte_order_mark(content.bytes));
    if (!text) return fail(U"caractères illisibles dans l'encodage du système");
    Text token = trim(*text);
    // A line break inside would let the file add headers of its own to the request.
    for (char32_t c : token)
        if (c < 0x20 || c == 0x7f)
            return fail(U"le jeton contient un caractère de contrôle ou plusieurs lignes");
    return {to_utf8(token), {}};
}

// Callers append a path that starts with a slash, so trailing slashes are dropped: "base//"
// becomes "base".
std::string base_address(const std::string& setting) {
    std::string base = setting;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

SireneLookup API_INSEE_DONNEES_interroger_api_sirene(std::u32string_view number,
                                                     const Settings& settings,
                                                     const std::filesystem::path& root) {
    SireneLookup out;
    const Text token_name = from_utf8(NomFichier_Token_INSEE);
    TokenRead token = API_INSEE_DONNEES_lire_token(root / NomFichier_Token_INSEE, token_name);
    if (!token.token) {
        out.message = token.failure;
        return out;
    }
    const Text shown(number);
    std::string type;
    if (number.size() == 9) {
        // The check gives nullopt when a character is not a digit, and value_or turns that into
        // the same refusal as a wrong key. For 123456782 the Luhn sum is 2+7+7+3+5+8+3+4+1 = 40, a
        // multiple of 10, so it passes.
        if (verif_clef_luhn_siren(number).value_or(false) != true) {
            out.message = U"Numéro SIREN " + shown + U" non conforme";
            return out;
        }
        type = "siren";
    } else if (number.size() == 14) {
        if (verif_clef_luhn_siret(number).value_or(false) != true) {
            out.message = U"Numéro SIRET " + shown + U" non conforme";
            return out;
        }
        type = "siret";
    } else {
        out.message = U"Longueur numéro SIREN / SIRET " + shown +
                      U" non conforme ; longueur attendue = 9 ou 14";
        return out;
    }
    // Past the checks above, number holds only the digits 0 to 9, which is why it enters the URL
    // and the file name unescaped.
    const std::string digits = to_utf8(number);

    HttpsRequest request;
    request.url =
        base_address(settings.Base_API_SIRENE) + "/entreprises/sirene/V3.11/" + type + "/" + digits;
    request.headers = {{"Authorization", "Bearer " + *token.token}};
    HttpsResponse response = https_request(request, https_options(settings));
    if (!response.answered) {
        out.message = U"Erreur de connexion à l'API : " + response.failure;
        return out;
    }
    if (response.status != 200) {
        out.message = U"Erreur " + from_ascii(std::to_string(response.status)) + U". " +
                      from_utf8(response.reason);
        return out;
    }
    std::string why;
    std::optional<ordered_json> document = parse_json(response.body, &why);
    if (!document) {
        out.message = U"Erreur de connexion à l'API : " + from_utf8(why);
        return out;
    }

    const std::string file_name = "reponse api " + type + " " + digits + ".txt";
    const Text shown_file = from_utf8(file_name);
    std::optional<SireneRecord> record = build_sirene_record(*document, type == "siret", &why);
    if (!record) {
        out.message = U"Le fichier " + shown_file + U" n'a pas été écrit : " + from_utf8(why);
        return out;
    }
    // Assigned before the write, so the caller still gets the SIREN when the file cannot be
    // written.
    if (record->siren) out.siren = remove_char(from_utf8(*record->siren), U'"');
    if (std::optional<Text> failure =
            write_file_atomically(root / file_name, record_file_text(*record))) {
        out.message = U"Le fichier " + shown_file + U" n'a pas pu être écrit : " + *failure;
        return out;
    }
    // The file is already on disk here; the lookup fails only because the reply carried no SIREN.
    if (!out.siren) {
        out.message = U"la réponse ne contient pas de champ siren ; la variable "
                      U"API_INSEE_DONNEES_denominationUniteLegale n'a pas été définie";
        return out;
    }
    out.ok = true;
    out.value = shown;
    if (!record->company_name.empty())
        out.value += U" " + remove_char(from_utf8(record->company_name), U'"');
    return out;
}

// An empty folder means Exports, and a bare name such as avis becomes avis/ before the PDF name is
// joined to it. The result is relative unless folder is absolute.
std::filesystem::path notice_file_path(std::u32string_view siret, std::u32string_view folder) {
    Text dir = folder.empty() ? from_utf8(std::string("Exports")) : Text(folder);
    dir = replace_all(dir, U"\\", U"/");
    if (!contains(dir, U'/')) dir += U"/";
    return path_from_text(dir) / path_from_text(U"AVIS SITUATION SIRENE " + Text(siret) + U".pdf");
}

std::optional<Text> API_INSEE_AVIS_SIRENE_telecharger(std::u32string_view siret,
                                                      std::u32string_view folder,
                                                      const Settings& settings,
                                                      const std::filesystem::path& root) {
    // The SIRET becomes part of a file name: a separator in it would write elsewhere.
    for (char32_t c : siret)
        if (c == U'/' || c == U'\\' || c < 0x20)
            return Text(U"le SIRET ne peut contenir ni séparateur de dossier ni caractère de "
                        U"contrôle");
    // Joining with an absolute path discards root, so an absolute folder is used as given while a
    // relative one lands under root.
    const std::filesystem::path target = root / notice_file_path(siret, folder);
    HttpsRequest request;
    request.url = base_address(settings.Base_avis_SIRENE) + "/identification/pdf/" +
                  url_path_segment(to_utf8(siret));
    request.headers = {{"Content-Type", "application/json"}};
    HttpsResponse response = https_request(request, https_options(settings));
    if (!response.answered) return response.failure;
    if (response.status != 200)
        return from_ascii(std::to_string(response.status)) + U", " + from_utf8(response.body);
    if (std::optional<Text> failure = write_file_atomically(target, response.body))
        return U"le fichier " + path_text(notice_file_path(siret, folder)) +
               U" n'a pas pu être écrit : " + *failure;
    return std::nullopt;
}

} // namespace orv
