#pragma once

#include "engine/builtin_frame.h"

// The FEC store built-ins of the formula language.

namespace orv {

CallResult builtin_fec_select(const BuiltinCall& call);
CallResult builtin_fec_charger(const BuiltinCall& call);
CallResult builtin_fec_export(const BuiltinCall& call);
CallResult builtin_fec_export_lignes_non_communes(const BuiltinCall& call);
CallResult builtin_fec_liberer(const BuiltinCall& call);
CallResult builtin_fec_liberertout(const BuiltinCall& call);
CallResult builtin_multifec_charger(const BuiltinCall& call);

} // namespace orv
