#include "mail/builtins_mail.h"

#include <array>

#include "base/unicode.h"
#include "engine/text_form.h"
#include "mail/detail/envoi_mel.h"

namespace orv {

CallResult builtin_envoi_mel(const BuiltinCall& c) {
    if (!c.has_args(7)) return c.fail(U"Erreur : La fonction {name} nécessite sept arguments");
    std::array<Text, 7> texts;
    // The mail's own message echoes the failure without its quotes, as its texts are sent.
    if (auto failure = evaluate_quote_free(c, texts, EchoedQuotes::removed)) return *failure;
    EnvoiMelTexts request{texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6]};
    return guarded(
        c,
        [&]() -> CallResult {
            const MailCallOutcome outcome =
                envoi_mel(c.name, request, c.ctx.workspace.root, c.ctx.workspace.settings);
            // The server's reason and the user's texts it quotes are echoed on one line.
            if (!outcome.sent) return {one_line(outcome.error), true};
            return c.info(U"{name} : mél envoyé avec succès.");
        },
        U"Erreur : {name} : mémoire insuffisante ; mél non envoyé.");
}

std::vector<BuiltinEntry> mail_builtins() {
    return {{U"ENVOI_MEL",
             U"ENVOI_MEL[fichier_identifiants_mel; mel_dest;CC;CCI;objet;corps_message;pj]",
             builtin_envoi_mel}};
}

} // namespace orv
