#pragma once

#include "engine/builtin_frame.h"
#include "fec/fec_state.h"

// The built-ins that write a new file from a FEC: the entries renumbered from a FEC file, and the
// daily cash balances of the loaded entries.

namespace orv {

CallResult builtin_fec_renumecr(const BuiltinCall& call);
CallResult builtin_fec_export_e258_caisse_sldquotid(FecState& fec, const BuiltinCall& call);

} // namespace orv
