#pragma once

#include <vector>

#include "engine/dispatcher.h"

namespace orv {

// Every family's entries, in the order the dispatcher tries them. A name the language reserves
// but no family provides yet keeps its place, without a function.
BuiltinTable assemble_builtins(const std::vector<std::vector<BuiltinEntry>>& families);

// The "Fonctions" list: the signatures of the names that can be called, in the list's own order.
std::vector<Text> catalogue(const std::vector<std::vector<BuiltinEntry>>& families);

} // namespace orv
