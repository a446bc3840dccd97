#pragma once

#include <string_view>

#include "engine/sequence.h"
#include "support/scripted_frontend.h"

// A test program sees the headers of the layers it links and no others: its evaluator takes the
// built-ins of the highest layer in sight, so that a family's tests call their family's built-ins
// beside the language's own and link nothing above the family.
#if __has_include("session/session.h")
#include "session/session.h"
namespace orv {
using TestSession = Session;
}
#elif __has_include("fec/builtins_fec.h")
#include "fec/builtins_fec.h"
#include "support/family_session.h"
namespace orv {
struct TestSession : FamilySession {
    FecState fec;
    TestSession() { add_builtins(fec_builtins(fec)); }
};
} // namespace orv
#elif __has_include("company/builtins_company.h")
#include "company/builtins_company.h"
#include "support/family_session.h"
namespace orv {
struct TestSession : FamilySession {
    TestSession() { add_builtins(company_builtins()); }
};
} // namespace orv
#elif __has_include("mail/builtins_mail.h")
#include "mail/builtins_mail.h"
#include "support/family_session.h"
namespace orv {
struct TestSession : FamilySession {
    TestSession() { add_builtins(mail_builtins()); }
};
} // namespace orv
#elif __has_include("databases/builtins_databases.h")
#include "databases/builtins_databases.h"
#include "support/family_session.h"
namespace orv {
struct TestSession : FamilySession {
    TestSession() { add_builtins(databases_builtins()); }
};
} // namespace orv
#else
#include "support/family_session.h"
namespace orv {
using TestSession = FamilySession;
}
#endif

namespace orv {

// One session and its maps, for tests that drive the sequence evaluator directly.
struct Evaluator {
    TestSession session;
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
