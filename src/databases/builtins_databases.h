#pragma once

#include "engine/builtin_frame.h"

// The formula language's access to Access databases.

namespace orv {

CallResult builtin_accdb_sql_export(const BuiltinCall& c);
CallResult builtin_accdb_dossier_sql_export(const BuiltinCall& c);

} // namespace orv
