#pragma once

#include <vector>

#include "engine/builtin_frame.h"
#include "engine/dispatcher.h"

// The formula language's access to Access databases.

namespace orv {

std::vector<BuiltinEntry> databases_builtins();

CallResult builtin_accdb_sql_export(const BuiltinCall& c);
CallResult builtin_accdb_dossier_sql_export(const BuiltinCall& c);

} // namespace orv
