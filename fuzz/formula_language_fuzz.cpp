// The formula box's reading of what is typed: any text gives pieces that lie inside it, in order
// and without overlap, and any cursor a bracket pair inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/unicode.h"
#include "session/formula_language.h"

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FormulaNames names =
        formula_names({U"SI[condition;si_vrai;si_faux]", U"ARRONDI[nombre;nb_décimales]"},
                      {U"MARGE[prix]"}, {{U"TVA", U"20%"}});
    const Text text = from_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
    for (bool in_text : {false, true}) {
        size_t end = 0;
        for (const FormulaToken& t : formula_tokens(text, names, in_text).tokens) {
            if (t.start < end || t.length == 0 || t.start + t.length > text.size()) std::abort();
            end = t.start + t.length;
        }
    }
    for (size_t cursor = 0; cursor <= text.size() && cursor < 64; ++cursor) {
        if (auto pair = bracket_pair_at(text, cursor))
            if (pair->first >= pair->second || pair->second >= text.size()) std::abort();
        if (name_start_before(text, cursor) > cursor) std::abort();
    }
    (void)names.starting_with(std::u32string_view(text).substr(0, 8));
    return 0;
}
