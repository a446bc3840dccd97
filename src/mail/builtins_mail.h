#pragma once

#include <vector>

#include "engine/builtin_frame.h"
#include "engine/dispatcher.h"

// The formula language's access to mail.

namespace orv {

std::vector<BuiltinEntry> mail_builtins();

CallResult builtin_envoi_mel(const BuiltinCall& c);

} // namespace orv
