#pragma once

#include "engine/builtin_frame.h"

// Built-ins that work on one value: lengths, repetitions and cuts of texts, character codes,
// absolute value, square root and rounding.

namespace orv {

// REPCAR refuses to build a text longer than this: a count typed by mistake (1e9) must end with a
// message, not exhaust the machine's memory.
inline constexpr double max_repeated_length = 10'000'000;

CallResult builtin_nbcar(const BuiltinCall& c);
CallResult builtin_repcar(const BuiltinCall& c);
CallResult builtin_gauche(const BuiltinCall& c);
CallResult builtin_droite(const BuiltinCall& c);
CallResult builtin_car(const BuiltinCall& c);
CallResult builtin_asc(const BuiltinCall& c);
CallResult builtin_abs(const BuiltinCall& c);
CallResult builtin_rc(const BuiltinCall& c);
CallResult builtin_arrondi(const BuiltinCall& c);

} // namespace orv
