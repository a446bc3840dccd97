#pragma once

#include <string_view>

// The product's fixed texts, as the core writes them into its outputs (the window has its own
// copy on the Qt side).

namespace orv {

inline constexpr std::string_view Appli = "Orvane (ORV)";
inline constexpr std::string_view Version = "v1.21beta du 29/12/2024";

} // namespace orv
