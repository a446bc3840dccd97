#pragma once

#include <string_view>

// Product texts and the three addresses the analysis workbook shows. The settings file does not
// carry these keys yet; until it does, this is the one place to change them.

namespace orv {

inline constexpr std::string_view Appli = "Orvane (ORV)";
inline constexpr std::string_view Version = "v1.21beta du 29/12/2024";
inline constexpr std::string_view Mention_droits = "© Orvane - tous droits réservés";
inline constexpr std::string_view Adresse_page_infos = "https://orvane.fr/infos";
inline constexpr std::string_view Adresse_page_plan_comptes = "https://orvane.fr/plan-comptes";

} // namespace orv
