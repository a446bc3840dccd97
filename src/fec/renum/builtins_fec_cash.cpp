/*
 * Turns the single argument into an export path, computes the daily balances of the MULTIFEC table
 * and writes them there as text, each refusal returning its message before the export starts.
 */
#include "fec/renum/builtins_fec_cash.h"

#include "base/trace.h"
#include "base/unicode.h"
#include "engine/text_form.h"
#include "fec/export/table_text.h"
#include "fec/fec_store.h"
#include "fec/renum/fec_cash.h"

namespace orv {

CallResult builtin_fec_export_e258_caisse_sldquotid(FecState& fec, const BuiltinCall& call) {
    if (!call.has_args(1))
        return call.fail(U"Erreur : La fonction {name} nécessite qu'un seul argument : "
                         U"nom_fchier_export");
    Argument arg = call.argument(0, ArgumentReport::evaluation_message);
    if (!arg) return *arg.failure;
    if (auto refused = call.refuse_control_characters(arg.value)) return *refused;
    return guarded(call, [&]() -> CallResult {
        Text file = slashed_unquoted(arg.value);
        // An argument that leaves no text falls back to the name of the function called, so the
        // export still has a file name.
        if (file.empty()) file = call.name;
        const std::filesystem::path path = export_path(file);
        const FecTable& table = multifec_of(fec);
        if (table.empty()) return call.fail(U"Erreur : {name} : MULTIFEC est vide.");
        trace("multifec : " + std::to_string(table.rows()) + " lignes, " +
              std::to_string(table.columns().size()) + " colonnes");
        CashBalances balances = soldes_quotidiens_caisse(table);
        // No rows here means a column was not found, and the error names it; a table without cash
        // lines still gives rows, just zero of them.
        if (!balances.rows)
            return call.fail(U"Erreur : {name} : {reason}.",
                             {{U"reason", from_utf8(balances.error)}});
        TableTextOptions options;
        options.latin1 = false;
        TableTextResult written =
            export_table_text(*balances.rows, nullptr, call.ctx.workspace.at(path), options);
        if (!written.ok) return {from_utf8(table_text_failure(written, path)), true};
        return call.info(U"{name} : export {name} réalisé avec succès.");
    });
}

} // namespace orv
