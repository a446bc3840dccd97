#include "mail/builtins_mail.h"

#include <array>
#include <new>

#include "base/unicode.h"
#include "engine/text_form.h"
#include "mail/detail/envoi_mel.h"

namespace orv {

CallResult builtin_envoi_mel(const BuiltinCall& c) {
    if (!c.has_args(7)) return c.fail(U"Erreur : La fonction {name} nécessite sept arguments");
    std::array<Text, 7> texts;
    for (size_t k = 0; k < texts.size(); ++k) {
        EvalResult r = c.evaluate(k);
        if (r.error)
            return c.fail_within(
                U"Erreur résolution argument {value} de la fonction {name}",
                {{U"value", BuiltinCall::echo(remove_char(text_form(r.value), U'"'))}});
        texts[k] = remove_char(text_form(r.value), U'"');
    }
    EnvoiMelTexts request{texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6]};
    MailCallOutcome outcome;
    try {
        outcome = envoi_mel(c.name, request, c.ctx.workspace.root, c.ctx.workspace.settings);
    } catch (const std::bad_alloc&) {
        return c.fail(U"Erreur : {name} : mémoire insuffisante ; mél non envoyé.");
    }
    // The server's reason and the user's texts it quotes are echoed on one line.
    if (!outcome.sent) return {one_line(outcome.error), true};
    return c.info(U"{name} : mél envoyé avec succès.");
}

std::vector<BuiltinEntry> mail_builtins() {
    return {{U"ENVOI_MEL",
             U"ENVOI_MEL[fichier_identifiants_mel; mel_dest;CC;CCI;objet;corps_message;pj]",
             builtin_envoi_mel}};
}

} // namespace orv
