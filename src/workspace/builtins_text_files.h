#pragma once

#include "engine/builtin_frame.h"

namespace orv {

// Text files read and written record by record under an identifier the expression chooses.
CallResult ftxt_ouvre(const BuiltinCall& c);
CallResult ftxt_cree(const BuiltinCall& c);
CallResult ftxt_ferme(const BuiltinCall& c);
CallResult ftxt_nbenreg(const BuiltinCall& c);
CallResult ftxt_lit(const BuiltinCall& c);
CallResult ftxt_ecrit(const BuiltinCall& c);
CallResult ftxt_passe(const BuiltinCall& c);
CallResult ftxt_va(const BuiltinCall& c);

} // namespace orv
