#pragma once

#include "engine/builtin_frame.h"
#include "fec/fec_state.h"

// The built-ins that analyse the loaded entries or a FEC file: SQL over the table, the entries'
// renumbering and the daily cash balances.

namespace orv {

CallResult builtin_fec_sql_export(FecState& fec, const BuiltinCall& call);
CallResult builtin_fec_renumecr(const BuiltinCall& call);
CallResult builtin_fec_export_e258_caisse_sldquotid(FecState& fec, const BuiltinCall& call);

} // namespace orv
