#pragma once

#include <string>
#include <string_view>

#include "base/product.h"

namespace orv {

// The four-line system description, each line ended by a line end (UTF-8).
std::string infos_sed();

// "Mémoire disponible : … Go" and "Mémoire occupée par les FEC : … Mo", each ended by a line end.
std::string memory_lines(double available_gib, double fec_mib);

// The text of the About window, line by line.
std::string about_text(std::string_view mention_droits, std::string_view system_description,
                       std::string_view memory);

} // namespace orv
