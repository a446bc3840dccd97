#pragma once

#include <string>
#include <string_view>

#include "base/product.h"

// The system description and memory figures of the problem report and of the About window.
namespace orv {

class Session;

// The four-line system description, each line ended by a line end (UTF-8).
std::string infos_sed();

// "Mémoire disponible : … Go" and "Mémoire occupée par les FEC : … Mo", each ended by a line end.
std::string memory_lines(double available_gib, double fec_mib);

// The text of the About window, line by line.
std::string about_text(std::string_view mention_droits, std::string_view system_description,
                       std::string_view memory);

// What the About window shows, from the settings as the command reads them.
struct AboutWindowText {
    std::string text;
    std::string link_text;
    std::string address;
};
AboutWindowText about_window_text(const Session& session);

} // namespace orv
