#pragma once

#include <vector>

#include "engine/builtin_frame.h"
#include "engine/dispatcher.h"
#include "fec/fec_state.h"

// The FEC store built-ins of the formula language.

namespace orv {

// Every FEC built-in, bound to the session's FEC part.
std::vector<BuiltinEntry> fec_builtins(FecState& fec);

CallResult builtin_fec_select(const BuiltinCall& call);
CallResult builtin_fec_charger(FecState& fec, const BuiltinCall& call);
CallResult builtin_fec_export(FecState& fec, const BuiltinCall& call);
CallResult builtin_fec_export_lignes_non_communes(FecState& fec, const BuiltinCall& call);
CallResult builtin_fec_liberer(FecState& fec, const BuiltinCall& call);
CallResult builtin_fec_liberertout(FecState& fec, const BuiltinCall& call);
CallResult builtin_multifec_charger(FecState& fec, const BuiltinCall& call);

} // namespace orv
