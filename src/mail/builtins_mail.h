#pragma once

#include "engine/builtin_frame.h"

// The formula language's access to mail.

namespace orv {

CallResult builtin_envoi_mel(const BuiltinCall& c);

} // namespace orv
