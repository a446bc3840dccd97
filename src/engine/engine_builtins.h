#pragma once

#include <string_view>
#include <vector>

#include "engine/dispatcher.h"
#include "engine/ordered_map.h"

// The built-ins that belong to the language itself rather than to a family.
namespace orv {

// The language's own built-ins (conditions, loops, texts, numbers) and its formula functions,
// with the signatures the "Fonctions" list offers.
std::vector<BuiltinEntry> engine_builtins();

// Built-in formula functions, added to the user's functions unless the user defines the name.
const FunctionMap& fonctions_de_base2();

} // namespace orv
