#pragma once

#include "base/frontend.h"
#include "base/workspace.h"

// The window's way into the journal types file.
namespace orv {

// "Éditer les journaux FEC": opens the journal types file in the text editor and waits. A missing
// file is not created: the user keeps it by hand, and the next FEC load reads it afresh.
void edit_FEC_jx(const Workspace& ws, Frontend& frontend);

} // namespace orv
