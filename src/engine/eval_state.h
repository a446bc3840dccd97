#pragma once

#include "base/workspace.h"
#include "engine/ordered_map.h"
#include "engine/progress.h"
#include "engine/value.h"

// The state one evaluation carries: the window's options, the budgets that bound its work, and the
// context handed to every step.
namespace orv {

// The four check boxes of the window; never saved, every start begins with these values.
struct Options {
    bool use_two_decimals = true;
    bool use_thousand_separator = true;
    bool stay_on_top = false;
    bool enable_logging = true;
};

class BracketIndex;

struct CallBudget {
    int depth = 0;
    // Where the brackets of the outermost text close, for a long text: a deep nest is then walked
    // once, not once per level.
    const BracketIndex* brackets = nullptr;
    // Where the outermost evaluation may take its stack down to; set when it starts.
    const char* stack_floor = nullptr;
    // Why the last evaluation refused by a limit (depth, length of a text) was refused, so that
    // the messages wrapped around it end with that cause; empty when none was.
    Text limit_cause;
};

// What the formula language keeps from one request to the next.
struct EvalState {
    Value result_stored;
    // Whether `result_stored` is a result a register may take: an error or an Info message,
    // read back as a constant, would make every later request fail.
    bool result_storable = false;
    Value last_valid_result;
    VariableTexts variables_temporaires;
    // The running request's steps and the person's request to stop it.
    Progress progress;
    // Evaluations in progress, counted across the requests EXP_LANCER nests: one budget for the
    // whole chain, so that no chain of files and calls can exhaust the stack.
    CallBudget calls;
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
};

} // namespace orv
