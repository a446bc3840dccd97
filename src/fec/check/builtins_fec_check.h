#pragma once

#include "engine/builtin_frame.h"

// The FEC check's built-in, separate from the loader's so that a check never touches the loaded
// entries.
namespace orv {

// FEC_CONTROLER[nom_fichier_FEC;date_début_exercice]: the check of a FEC file against the legal
// layout, written to Exports; nothing is loaded.
CallResult builtin_fec_controler(const BuiltinCall& call);

} // namespace orv
