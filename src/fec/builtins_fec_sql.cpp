/*
 * Runs an SQL request over the loaded entries, renumbers a FEC file and exports daily cash
 * balances. Argument errors are answered first; the real work then runs in a lambda handed to
 * guarded, which captures the call and the evaluated arguments by reference. Helpers report
 * failure in their results, and the lambdas turn that into the error of the formula.
 */
#include "fec/builtins_fec_sql.h"

#include <exception>
#include <new>

#include "base/trace.h"
#include "base/unicode.h"
#include "engine/text_form.h"
#include "fec/fec_cash.h"
#include "fec/fec_renum.h"
#include "fec/fec_sql.h"
#include "fec/fec_store.h"
#include "fec/table_text.h"

namespace orv {

// Only the file name is evaluated here. The request is passed on as its raw text, with a callback
// through which fec_sql_export can have pieces of it evaluated in the context of this call.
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
        SqlExportOutcome r = fec_sql_export(multifec_of(fec), Text(call.args[0]), path, evaluate,
                                            SqlSource::virtual_table, &call.ctx.state.progress);
        // The outcome carries a finished message, so it is returned without a prefix.
        if (!r.ok) return {r.message, true};
        return call.info(U"{name} : requête SQL exécutée.");
    });
}

// Works on a file under the workspace root rather than on the loaded table, hence no FecState
// parameter. When the helper returns false, the reason it left in failure completes the message.
CallResult builtin_fec_renumecr(const BuiltinCall& call) {
    if (!call.has_args(1))
        return call.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : nom_fec");
    Argument arg = call.argument(0, ArgumentReport::evaluation_message);
    if (!arg) return *arg.failure;
    if (auto refused = call.refuse_control_characters(arg.value)) return *refused;
    return guarded(call, [&]() -> CallResult {
        RenumFailure failure;
        if (!RENUM_FEC_ouvrir_fichier(call.ctx.workspace.root, to_utf8(unquoted_text(arg.value)),
                                      failure))
            return call.fail(U"Erreur : {name} : {reason}.",
                             {{U"reason", from_utf8(failure.reason)}});
        return call.info(U"{name} : FEC renuméroté enregistré.");
    });
}

CallResult builtin_fec_export_e258_caisse_sldquotid(FecState& fec, const BuiltinCall& call) {
    if (!call.has_args(1))
        return call.fail(U"Erreur : La fonction {name} nécessite qu'un seul argument : "
                         U"nom_fchier_export");
    Argument arg = call.argument(0, ArgumentReport::evaluation_message);
    if (!arg) return *arg.failure;
    if (auto refused = call.refuse_control_characters(arg.value)) return *refused;
    return guarded(call, [&]() -> CallResult {
        Text file = slashed_unquoted(arg.value);
        // An empty argument is accepted: the export then takes the name of the built-in as its
        // file name.
        if (file.empty()) file = call.name;
        const std::filesystem::path path = export_path(file);
        const FecTable& table = multifec_of(fec);
        // An empty table is answered here, before the balances are computed, so the user reads
        // that nothing is loaded rather than a cause from the computation.
        if (table.empty()) return call.fail(U"Erreur : {name} : MULTIFEC est vide.");
        trace("multifec : " + std::to_string(table.rows()) + " lignes, " +
              std::to_string(table.columns().size()) + " colonnes");
        CashBalances balances = soldes_quotidiens_caisse(table);
        // Without rows the computation failed and error holds the cause; past this test the rows
        // can be dereferenced.
        if (!balances.rows)
            return call.fail(U"Erreur : {name} : {reason}.",
                             {{U"reason", from_utf8(balances.error)}});
        TableTextOptions options;
        options.latin1 = false;
        // What is exported is the table of balances just computed, not the loaded entries.
        TableTextResult written =
            export_table_text(*balances.rows, nullptr, call.ctx.workspace.at(path), options);
        if (!written.ok) return {from_utf8(table_text_failure(written, path)), true};
        return call.info(U"{name} : export {name} réalisé avec succès.");
    });
}

} // namespace orv
