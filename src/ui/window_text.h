#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/value.h"

// How the window's lists order and show the core's names.
namespace orv {

// The order of "Fonctions" and "Constantes" at start-up: by lower-cased text, compared code point
// by code point ("[" and "_" before letters, accented letters after "z"); entries equal once
// lower-cased keep their order.
std::vector<Text> sorted_for_list(std::vector<Text> entries);

// "Réutiliser le résultat()": the box's formula between parentheses; nothing when the box holds
// only white space.
std::optional<Text> reused_formula(std::u32string_view box_text);

} // namespace orv
