/*
 * Appends the text of one argument, its double quotes removed, to the text output and shows the
 * added line as information, the call itself giving empty text.
 */
#include "workspace/builtins_text_output.h"

#include "engine/display.h"
#include "engine/text_form.h"
#include "engine/trace.h"
#include "engine/unicode.h"
#include "workspace/journal.h"

namespace orv {

CallResult sortie_txt(const BuiltinCall& c) {
    if (!c.has_args(1))
        return c.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : ligne de "
                      U"texte");
    Argument ligne = c.argument(0, ArgumentReport::as_written);
    if (!ligne) return *ligne.failure;
    const Text line = remove_char(text_form(ligne.value), U'"');
    if (auto failure = append_text_output(line)) {
        // The precise reason goes to the trace; the user sees the general message below.
        trace("SORTIE_TXT : " + to_utf8(*failure));
        return c.fail(U"Erreur syntaxe argument fonction {name}");
    }
    show_info(c.ctx, c.message(U"{name} : ligne ajoutée : {text}", {{U"text", line}}));
    return {Text(), false};
}

} // namespace orv
