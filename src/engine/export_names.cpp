/*
 * Builds export file paths from name arguments: slashes and quotes first, then the folder, then
 * the extension.
 */
#include "engine/export_names.h"

#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "engine/builtin_frame.h"
#include "engine/text_form.h"

namespace orv {

// "a.Txt" stays as it is, "a.csv" becomes "a.csv.TXT", and a name under four characters always
// gets the extension.
Text with_txt_extension(Text name) {
    Text tail = name.size() >= 4 ? name.substr(name.size() - 4) : Text();
    for (char32_t& c : tail) c = to_lower(c);
    if (tail != U".txt") name += U".TXT";
    return name;
}

Text slashed_unquoted(const Value& name) {
    Value v = name;
    if (const Text* t = std::get_if<Text>(&v)) v = replace_all(*t, U"\\", U"/");
    return unquoted_text(v);
}

std::filesystem::path export_path(const Value& name) {
    Text text = slashed_unquoted(name);
    // Backslashes are already "/" here, so "sub\a" counts as a path and skips the export folder.
    if (!contains(text, U'/')) text = from_utf8(Dossier_Export.string()) + U"/" + text;
    return std::filesystem::path(to_utf8(with_txt_extension(std::move(text))));
}

} // namespace orv
