/*
 * Describes the user and the machine from the user database, uname and /proc/cpuinfo. A source
 * that gives nothing leaves its field empty or hands over to a fallback, so a description is
 * returned in either case.
 */
#include "base/system_info.h"

#include <cstdlib>
#include <fstream>

#if defined(__unix__) || defined(__APPLE__)
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

namespace orv {

namespace {

std::string login_name() {
#if defined(__unix__) || defined(__APPLE__)
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
#endif
    // Reached when the user database has no name for this user id, or on a platform without one. A
    // variable set to an empty text is passed over and the next one is tried.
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
        // A line "model name : Xyz 3" gives "Xyz 3"; blanks alone after the colon give an empty
        // name, not the machine type.
        return start == std::string::npos ? "" : line.substr(start);
    }
    return machine;
}

} // namespace

SystemDescription describe_system() {
    SystemDescription d;
    d.login = login_name();
#if defined(__unix__) || defined(__APPLE__)
    utsname names{};
    if (uname(&names) == 0) {
        d.system = names.sysname;
        d.release = names.release;
        d.machine = names.machine;
    }
#endif
    // Must stay after uname, since d.machine is the fallback.
    d.processor = processor_name(d.machine);
    return d;
}

} // namespace orv
