#pragma once

#include <vector>

#include "engine/dispatcher.h"
#include "workspace/nested_requests.h"
#include "workspace/workspace_state.h"

// The workspace family's built-ins: expression files, text files and the text output.
namespace orv {

// Expression files, text files record by record, and the text output: bound to the session's
// workspace part and to its nested requests.
std::vector<BuiltinEntry> workspace_builtins(WorkspaceState& state, NestedRequests& nested);

} // namespace orv
