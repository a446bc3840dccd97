#include "session/support_info.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "session/operations.h"

#if defined(__unix__) || defined(__APPLE__)
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

namespace orv {

namespace {

std::string two_decimals(double value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr);
}

std::string login_name() {
#if defined(__unix__) || defined(__APPLE__)
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
#endif
    for (const char* var : {"USER", "LOGNAME", "USERNAME"})
        if (const char* v = std::getenv(var); v && *v) return v;
    return "";
}

// The processor's marketing name where the kernel gives one; the machine type otherwise.
std::string processor_name(const std::string& machine) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) != 0) continue;
        auto colon = line.find(':');
        if (colon == std::string::npos) break;
        auto start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? "" : line.substr(start);
    }
    return machine;
}

} // namespace

std::string infos_sed() {
    std::string system, release, machine;
#if defined(__unix__) || defined(__APPLE__)
    utsname names{};
    if (uname(&names) == 0) {
        system = names.sysname;
        release = names.release;
        machine = names.machine;
    }
#endif
    std::ostringstream out;
    out << "Utilisateur : " << login_name() << '\n'
        << "Système d'exploitation : " << system << ' ' << release << '\n'
        << "Type de machine : " << machine << '\n'
        << "Processeur : " << processor_name(machine) << '\n';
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
    text += '\n';
    text += memory;
    text += '\n';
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
