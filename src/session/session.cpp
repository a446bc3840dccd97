/*
 * Assembles the built-ins when the session is created, reads the settings for each operation, and
 * limits how deeply requests may run inside one another.
 */
#include "session/session.h"

#include "company/builtins_company.h"
#include "databases/builtins_databases.h"
#include "engine/engine_builtins.h"
#include "fec/builtins_fec.h"
#include "mail/builtins_mail.h"
#include "session/detail/builtin_table.h"
#include "workspace/builtins_workspace.h"

namespace orv {

Session::Session(std::filesystem::path root_folder) : root(std::move(root_folder)) {
    const std::vector<std::vector<BuiltinEntry>> families = {
        engine_builtins(), workspace_builtins(workspace, nested_),
        fec_builtins(fec), company_builtins(),
        mail_builtins(),   databases_builtins(),
    };
    // The table and the catalogue come from the same list, so a family added there reaches both.
    builtins_ = assemble_builtins(families);
    catalogue_ = orv::catalogue(families);
}

Workspace Session::begin_operation() const {
    operation_settings_ = load_settings();
    return {root, operation_settings_};
}

bool Session::Nested::admit() {
    // Depth counts from 0, so exactly max_nested_requests levels are admitted.
    if (session_.nested_requests_ < max_nested_requests) return true;
    session_.runaway_ = true;
    return false;
}

NestedRun Session::Nested::run(Frontend& frontend) {
    // Raised before the call, since bouton_evaluer clears runaway_ when the depth is 0.
    ++session_.nested_requests_;
    bouton_evaluer(session_, frontend);
    --session_.nested_requests_;
    return session_.runaway_ ? NestedRun::runaway : NestedRun::finished;
}

} // namespace orv
