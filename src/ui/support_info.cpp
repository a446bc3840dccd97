/*
 * Gathers facts about the user and the machine and lays them out as French text for the About
 * window. infos_sed asks the system for its names and leaves the user and the processor to two
 * helpers with fallbacks of their own. about_text only joins texts it is handed, so its caller
 * gathers them first. A source that cannot be read gives a fallback, an empty text or zero, not an
 * error.
 */
#include "ui/support_info.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#if defined(__unix__) || defined(__APPLE__)
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

namespace orv {

namespace {

// to_chars ignores the locale, so the decimal mark stays a point: 1.5 gives "1.50". It writes no
// closing null, hence the end taken from res.ptr.
std::string two_decimals(double value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr);
}

std::string login_name() {
#if defined(__unix__) || defined(__APPLE__)
    // The password database comes before the environment, which the user can change. The name is
    // copied into the returned string, since getpwuid keeps its record in storage that a later
    // call may overwrite.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
#endif
    // A variable that is set but empty counts as missing, and the next one is tried.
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
        // With "model name\t: Abc" the colon is at 11 and the value starts at 13. A label with
        // nothing after its colon gives an empty text, not the machine type.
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
    // If uname fails the three names stay empty, and the four lines are still written with their
    // labels.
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

unsigned long long available_memory_bytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    unsigned long long kib = 0;
    std::string unit;
    // Reads word, number and unit in threes, and stops at the first group that does not fit. The
    // file counts in units of 1024 bytes, so 2048 there becomes 2097152.
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:") return kib * 1024ULL;
#if defined(__unix__)
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0)
        return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(size);
#endif
    return 0;
}

std::string memory_lines(unsigned long long available_bytes, unsigned long long fec_bytes) {
    return "Mémoire disponible : " + two_decimals(available_bytes / 1073741824.0) + " Go\n" +
           "Mémoire occupée par les FEC : " + two_decimals(fec_bytes / 1048576.0) + " Mo\n";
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
    // The description already ends its last line, so this line end makes a blank line.
    text += '\n';
    text += memory;
    text += '\n';
    text += "Infos et aide :";
    return text;
}

} // namespace orv
