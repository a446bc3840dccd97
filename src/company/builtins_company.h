#pragma once

#include <vector>

#include "engine/builtin_frame.h"
#include "engine/dispatcher.h"

// The formula language's access to SIREN and SIRET check keys.

namespace orv {

// Every company-register built-in.
std::vector<BuiltinEntry> company_builtins();

CallResult builtin_verif_clef_siren(const BuiltinCall& c);
CallResult builtin_verif_clef_siret(const BuiltinCall& c);
CallResult builtin_calcul_clef_siret(const BuiltinCall& c);
CallResult builtin_calcul_siret(const BuiltinCall& c);

} // namespace orv
