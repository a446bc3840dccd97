#pragma once

#include <string_view>

#include "engine/sequence.h"
#include "support/scripted_frontend.h"

namespace orv {

// One session and its maps, for tests that drive the sequence evaluator directly.
struct Evaluator {
    Session session;
    ScriptedFrontend frontend;
    VariableMap variables;
    FunctionMap functions;

    EvalResult eval(std::u32string_view text) {
        Context ctx{session, frontend};
        return evaluate_expression(ctx, text, variables, functions);
    }
};

} // namespace orv
