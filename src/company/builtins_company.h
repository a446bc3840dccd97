#pragma once

#include <vector>

#include "engine/builtin_frame.h"
#include "engine/dispatcher.h"

// The company-register built-ins: SIREN and SIRET keys, the SIRENE directory, the companies
// register's documents, and the group's ownership interests.

namespace orv {

// Every company-register built-in.
std::vector<BuiltinEntry> company_builtins();

CallResult builtin_verif_clef_siren(const BuiltinCall& c);
CallResult builtin_verif_clef_siret(const BuiltinCall& c);
CallResult builtin_calcul_clef_siret(const BuiltinCall& c);
CallResult builtin_calcul_siret(const BuiltinCall& c);
CallResult builtin_api_insee_donnees(const BuiltinCall& call);
CallResult builtin_api_insee_avis_sirene(const BuiltinCall& call);
CallResult builtin_api_inpi_documents(const BuiltinCall& call);
CallResult builtin_calc_pourcint(const BuiltinCall& call);

} // namespace orv
