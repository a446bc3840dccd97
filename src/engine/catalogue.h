#pragma once

#include <string_view>
#include <vector>

#include "engine/ordered_map.h"

namespace orv {

// The signatures offered in the list "Fonctions", in their stored order.
const std::vector<std::u32string_view>& fonctions_de_base();

// Built-in formula functions, added to the user's functions unless the user defines the name.
const FunctionMap& fonctions_de_base2();

} // namespace orv
