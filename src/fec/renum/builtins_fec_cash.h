#pragma once

#include "engine/builtin_frame.h"
#include "fec/fec_state.h"

// The built-in that writes the daily cash balances of the loaded entries.

namespace orv {

CallResult builtin_fec_export_e258_caisse_sldquotid(FecState& fec, const BuiltinCall& call);

} // namespace orv
