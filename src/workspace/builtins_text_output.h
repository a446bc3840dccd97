#pragma once

#include "engine/builtin_frame.h"

namespace orv {

// SORTIE_TXT[ligne]: one line appended to "Exports/SORTIE_TXT.TXT".
CallResult sortie_txt(const BuiltinCall& c);

} // namespace orv
