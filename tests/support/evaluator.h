#pragma once

#include <string_view>

#include "engine/sequence.h"
#include "session/session.h"
#include "support/scripted_frontend.h"

namespace orv {

// One session and its maps, for tests that drive the sequence evaluator directly.
struct Evaluator {
    Session session;
    ScriptedFrontend frontend;
    VariableMap variables;
    FunctionMap functions;
    Workspace workspace;

    // A context as an operation of the session starts it: the session's root, the settings now.
    Context context() {
        workspace = session.begin_operation();
        return {session.eval, session.options, frontend, session.builtins(), workspace};
    }
    EvalResult eval(std::u32string_view text) {
        Context ctx = context();
        return evaluate_expression(ctx, text, variables, functions);
    }
};

} // namespace orv
