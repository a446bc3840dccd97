/*
 * Runs the call's SQL request over the loaded entries and exports the result to a workspace file:
 * the arguments are checked first, then fec_sql_export does the work and its failure message
 * becomes that of the call.
 */
#include "fec/sql/builtins_fec_sql.h"

#include "base/unicode.h"
#include "fec/export/table_text.h"
#include "fec/fec_store.h"
#include "fec/sql/fec_sql.h"

namespace orv {

CallResult builtin_fec_sql_export(FecState& fec, const BuiltinCall& call) {
    if (!call.has_args(2))
        return call.fail(
            U"Erreur : La fonction {name} nécessite deux arguments : requête et nom_fichier");
    Argument name = call.argument(1, ArgumentReport::evaluation_message);
    if (!name) return *name.failure;
    if (auto refused = call.refuse_control_characters(name.value)) return *refused;
    return guarded(call, [&]() -> CallResult {
        const std::filesystem::path path = call.ctx.workspace.at(export_path(name.value));
        MarkEvaluator evaluate = [&call](std::u32string_view e) { return call.evaluate(e); };
        // The request is passed as written, not evaluated here; `evaluate` goes with it for the
        // rewriting done before the query.
        SqlExportOutcome r = fec_sql_export(multifec_of(fec), Text(call.args[0]), path, evaluate,
                                            SqlSource::virtual_table, &call.ctx.state.progress);
        if (!r.ok) return {r.message, true};
        return call.info(U"{name} : requête SQL exécutée.");
    });
}

} // namespace orv
