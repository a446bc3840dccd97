#pragma once

#include "base/workspace.h"
#include "engine/ordered_map.h"
#include "engine/progress.h"
#include "engine/value.h"

namespace orv {

// The four check boxes of the window; never saved, every start begins with these values.
struct Options {
    bool use_two_decimals = true;
    bool use_thousand_separator = true;
    bool stay_on_top = false;
    bool enable_logging = true;
};

// What the formula language keeps from one request to the next.
struct EvalState {
    Value result_stored;
    Value last_valid_result;
    VariableTexts variables_temporaires;
    // The running request's steps and the person's request to stop it.
    Progress progress;
};

class Frontend;
class BuiltinTable;

// What one evaluation carries down through nested calls.
struct Context {
    EvalState& state;
    const Options& options;
    Frontend& frontend;
    const BuiltinTable& builtins;
    const Workspace& workspace;
    int depth = 0;
};

} // namespace orv
