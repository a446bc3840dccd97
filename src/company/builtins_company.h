#pragma once

#include "engine/builtin_frame.h"

// Built-ins of the company registers and group structure: the SIRENE directory, the companies
// register's documents, and ownership interests.

namespace orv {

CallResult builtin_api_insee_donnees(const BuiltinCall& call);
CallResult builtin_api_insee_avis_sirene(const BuiltinCall& call);
CallResult builtin_api_inpi_documents(const BuiltinCall& call);
CallResult builtin_calc_pourcint(const BuiltinCall& call);

} // namespace orv
