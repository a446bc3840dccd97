#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/frontend.h"
#include "engine/eval_state.h"
#include "engine/value.h"

// The display rules of the result line: how a value reads there, and what the window or the runner
// must show after a request.
namespace orv {

using Positions = std::optional<std::vector<long>>;

// The text after "Résultat : " for a number or a truth value.
std::string format_result(const Value& v, const Options& options);

// What the result line becomes; nothing when the value is empty (no value or the empty text).
std::optional<DisplayUpdate> plan_display(const Value& v, const Positions& positions, bool error,
                                          const Options& options);

// The one way to write the result line.
void maj_affichage_resultat(const Options& options, Frontend& frontend, const Value& v,
                            const Positions& positions, bool error);
inline void maj_affichage_resultat(const Options& options, Frontend& frontend, const Value& v,
                                   long position, bool error) {
    maj_affichage_resultat(options, frontend, v, std::vector<long>{position}, error);
}
// Built-ins show their Info messages this way.
inline void show_info(Context& ctx, const Text& message) {
    maj_affichage_resultat(ctx.options, ctx.frontend, message, 0, true);
}

// The result line's new text for the stored result after a display option changed, or nothing
// to change.
std::optional<Text> update_display(const Value& result_stored, const Options& options);

// What "Copier le résultat" puts on the clipboard: the text between the first and the second
// ": " of the result line, points turned into commas and spaces removed. Nothing when the line
// holds no ": ".
std::optional<Text> clipboard_text(std::u32string_view result_line);

} // namespace orv
