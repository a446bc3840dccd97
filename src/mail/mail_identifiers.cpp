/*
 * Turns the identifiers file into a map of settings: one function tests the path and reads the
 * bytes, the other decodes them and cuts them into lines. A failure at either stage comes back in
 * `error`, which callers must test before using the settings; which keys are required is left to
 * them.
 */
#include "mail/detail/mail_identifiers.h"

#include <fstream>
#include <sstream>

#include "base/unicode.h"

namespace orv {

namespace {

Text reading_error(const Text& shown, std::u32string_view reason) {
    return U"Erreur lors de la lecture du fichier " + shown + U" : " + Text(reason);
}

std::string trimmed_utf8(std::u32string_view s) { return to_utf8(trim(s)); }

} // namespace

MailIdentifiers parse_identifiants_mel(std::string_view bytes, const Text& shown) {
    MailIdentifiers result;
    // The whole file is decoded before any line is cut, so a single invalid byte refuses all of
    // it.
    std::optional<Text> text = decode_utf8_strict(bytes);
    if (!text) {
        result.error = reading_error(shown, U"le fichier n'est pas en UTF-8");
        return result;
    }
    std::u32string_view rest = *text;
    // A byte-order mark from a Windows editor is not part of the first key.
    if (!rest.empty() && rest.front() == U'\uFEFF') rest.remove_prefix(1);
    for (;;) {
        size_t end = rest.find(U'\n');
        std::u32string_view line = rest.substr(0, end);
        Text clean = trim(line);
        if (size_t eq = clean.find(U'='); eq != Text::npos) {
            std::u32string_view whole = clean;
            // Only the first "=" cuts: "mdp=a=b" gives the key "mdp" and the value "a=b".
            result.settings[trimmed_utf8(whole.substr(0, eq))] = trimmed_utf8(whole.substr(eq + 1));
        }
        // Tested after the line is handled, so a last line without a line end still counts.
        if (end == std::u32string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return result;
}

MailIdentifiers lecture_identifiants_mel(const std::filesystem::path& path, const Text& shown) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        MailIdentifiers missing;
        missing.error = U"Erreur : Le fichier " + shown + U" est introuvable.";
        return missing;
    }
    if (std::filesystem::is_directory(path, ec)) {
        MailIdentifiers folder;
        folder.error = reading_error(shown, U"c'est un dossier");
        return folder;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    // An empty file marks `bytes` as failed but not `in`; testing `in` lets it through, with no
    // settings.
    if (!in || in.bad()) {
        MailIdentifiers unreadable;
        unreadable.error = reading_error(shown, U"lecture impossible");
        return unreadable;
    }
    return parse_identifiants_mel(bytes.str(), shown);
}

} // namespace orv
