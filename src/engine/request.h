#pragma once

#include <string_view>

#include "engine/frontend.h"
#include "engine/ordered_map.h"
#include "engine/session.h"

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

// What "EVALUER" runs: the input box's text, evaluated, displayed and kept.
void bouton_evaluer(Session& session, Frontend& frontend);

} // namespace orv
