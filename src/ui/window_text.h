#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/value.h"

namespace orv {

// The order of "Fonctions" and "Constantes" at start-up: by lower-cased text, compared code point
// by code point ("[" and "_" before letters, accented letters after "z"); entries equal once
// lower-cased keep their order.
std::vector<Text> sorted_for_list(std::vector<Text> entries);

// What "Copier le résultat" puts on the clipboard: the text between the first and the second
// ": " of the result line, points turned into commas and spaces removed. Nothing when the line
// holds no ": ".
std::optional<Text> clipboard_text(std::u32string_view result_line);

// "Réutiliser le résultat()": the box's formula between parentheses; nothing when the box holds
// only white space.
std::optional<Text> reused_formula(std::u32string_view box_text);

} // namespace orv
