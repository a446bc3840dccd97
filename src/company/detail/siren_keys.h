#pragma once

#include <optional>
#include <string_view>

#include "engine/value.h"

// Check keys of SIREN (9 characters) and SIRET (14 characters) identifiers: the Luhn modulus 10
// rule, with no identifier treated as an exception. Identifiers are texts throughout, so that
// leading zeros survive; nothing is trimmed. Every operation answers nothing when a character
// that takes part in the sum is not a decimal digit 0 to 9.

namespace orv {

// The digits end with their key: true when the Luhn sum is a multiple of 10.
std::optional<bool> verif_clef_luhn(std::u32string_view digits);
// False when the text does not have exactly 9 (SIREN) or 14 (SIRET) characters.
std::optional<bool> verif_clef_luhn_siren(std::u32string_view siren);
std::optional<bool> verif_clef_luhn_siret(std::u32string_view siret);

// The key, 0 to 9, that completes digits written without it.
std::optional<int> calcul_clef_luhn(std::u32string_view digits);
// The key of a 13-character text; -1 for any other length.
std::optional<int> calcul_clef_luhn_siret(std::u32string_view siret_without_key);

// The SIREN, the establishment number padded on the left with "0" to four characters, then the
// key: a 14-character SIRET. "-1" when the SIREN and the padded number do not make 13 characters.
std::optional<Text> calcul_siret(std::u32string_view siren, std::u32string_view etablissement);

} // namespace orv
