#pragma once

#include "engine/builtin_frame.h"

// Built-ins that work on one value: lengths, repetitions and cuts of texts, character codes,
// absolute value, square root and rounding.

namespace orv {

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
