/*
 * Writes the system and memory details as text for both the problem report and the About window.
 * Each block ends with its own line break, so callers can join blocks directly.
 */
#include "session/support_info.h"

#include <charconv>
#include <sstream>

#include "base/system_info.h"
#include "session/operations.h"

namespace orv {

namespace {

std::string two_decimals(double value) {
    char buf[64];
    // The output ignores the locale, so the separator is a point: 3.14159 gives "3.14". No
    // terminating null is written, hence the length taken from res.ptr.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr);
}

} // namespace

std::string infos_sed() {
    const SystemDescription d = describe_system();
    std::ostringstream out;
    out << "Utilisateur : " << d.login << '\n'
        << "Système d'exploitation : " << d.system << ' ' << d.release << '\n'
        << "Type de machine : " << d.machine << '\n'
        << "Processeur : " << d.processor << '\n';
    return out.str();
}

std::string memory_lines(double available_gib, double fec_mib) {
    return "Mémoire disponible : " + two_decimals(available_gib) + " Go\n" +
           "Mémoire occupée par les FEC : " + two_decimals(fec_mib) + " Mo\n";
}

std::string about_text(std::string_view mention_droits, std::string_view system_description,
                       std::string_view memory) {
    std::string text;
    text += std::string(Appli) + '\n';
    text += std::string(Version) + '\n';
    text += std::string(mention_droits) + '\n';
    text += '\n';
    text += "Informations système :\n";
    text += system_description;
    // The description already ends its last line, so this adds a blank one.
    text += '\n';
    text += memory;
    text += '\n';
    // Left without a line break; the link's text and address are returned beside this text, not in
    // it.
    text += "Infos et aide :";
    return text;
}

AboutWindowText about_window_text(const Session& session) {
    const Workspace ws = session.begin_operation();
    const auto [available, fec] = mesure_memoire(session);
    return {about_text(ws.settings.Mention_droits, infos_sed(), memory_lines(available, fec)),
            ws.settings.Texte_lien_infos, ws.settings.Adresse_page_infos};
}

} // namespace orv
