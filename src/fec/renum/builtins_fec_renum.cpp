/*
 * Passes the one argument, unquoted and in UTF-8, to the renumbering routine together with the
 * workspace root, and turns the reason it gives on failure into the message of the call.
 */
#include "fec/renum/builtins_fec_renum.h"

#include "base/unicode.h"
#include "engine/text_form.h"
#include "fec/renum/fec_renum.h"

namespace orv {

CallResult builtin_fec_renumecr(const BuiltinCall& call) {
    if (!call.has_args(1))
        return call.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : nom_fec");
    Argument arg = call.argument(0, ArgumentReport::evaluation_message);
    if (!arg) return *arg.failure;
    if (auto refused = call.refuse_control_characters(arg.value)) return *refused;
    return guarded(call, [&]() -> CallResult {
        RenumFailure failure;
        // The routine joins the path to the root and refuses an empty one with its own reason, so
        // neither is handled here.
        if (!RENUM_FEC_ouvrir_fichier(call.ctx.workspace.root, to_utf8(unquoted_text(arg.value)),
                                      failure))
            return call.fail(U"Erreur : {name} : {reason}.",
                             {{U"reason", from_utf8(failure.reason)}});
        return call.info(U"{name} : FEC renuméroté enregistré.");
    });
}

} // namespace orv
