#pragma once

#include "engine/builtin_frame.h"

namespace orv {

// EXP_LANCER runs requests inside requests; a file that runs itself stops at this depth.
inline constexpr int max_nested_requests = 32;

// Expression files from expressions: load into the input box, load and run, choose one.
CallResult exp_charger(const BuiltinCall& c);
CallResult exp_lancer(const BuiltinCall& c);
CallResult exp_select(const BuiltinCall& c);

} // namespace orv
