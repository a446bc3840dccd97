#pragma once

#include <string_view>

#include "engine/ordered_map.h"

// The steps of an evaluation request that belong to the language: the pre-check, the resolution
// of the constants and their substitution.

namespace orv {

struct PreCheck {
    Text message; // empty when the expression passes
    long position = 0;
};

// Balanced double quotes, then brackets and parentheses outside quoted texts.
PreCheck verif_guillemets_crochets_parentheses(std::u32string_view expression);

struct Resolution {
    bool ok = true;
    VariableMap resolved;
    Text message;
};

// Every constant, in order, from the constants before it only.
Resolution resolve_variables(const VariableTexts& loaded);

// Whole-word substitution of each name by the text form of its value, in the map's order.
Text replace_variables(std::u32string_view text, const VariableMap& map);

} // namespace orv
