#pragma once

#include "engine/builtin_frame.h"

// The built-in that writes a FEC file's entries renumbered, in a new file beside it.

namespace orv {

CallResult builtin_fec_renumecr(const BuiltinCall& call);

} // namespace orv
