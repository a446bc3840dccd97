#pragma once

#include "engine/builtin_frame.h"

// Conditions, truth combinations, and the built-ins that set variables while an expression runs.

namespace orv {

// A loop that would run more turns than this is stopped with a message: a formula that keeps
// pulling its counter back, or an end bound of inf, must not hang the window.
inline constexpr long max_loop_turns = 10'000'000;

// False for the truth value false, a zero, the empty text and no value; true for everything
// else, nan and a text made of two quotes included.
bool is_true(const Value& v);

CallResult builtin_si(const BuiltinCall& c);
CallResult builtin_ou(const BuiltinCall& c);
CallResult builtin_et(const BuiltinCall& c);
CallResult builtin_oux(const BuiltinCall& c);
CallResult builtin_drc(const BuiltinCall& c);
CallResult builtin_entvar(const BuiltinCall& c);
CallResult builtin_boucle_compteur(const BuiltinCall& c);

} // namespace orv
