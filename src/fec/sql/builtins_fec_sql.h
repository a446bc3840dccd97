#pragma once

#include "engine/builtin_frame.h"
#include "fec/fec_state.h"

// The built-in that runs SQL over the loaded entries and exports its result.

namespace orv {

CallResult builtin_fec_sql_export(FecState& fec, const BuiltinCall& call);

} // namespace orv
