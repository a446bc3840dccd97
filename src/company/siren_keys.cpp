#include "company/detail/siren_keys.h"

namespace orv {

namespace {

// The Luhn sum read from the right; `doubled_parity` says which positions are doubled: odd ones
// when the key is present (it sits at position 0), even ones when the key is still to come.
std::optional<int> luhn_sum(std::u32string_view digits, size_t doubled_parity) {
    int sum = 0;
    for (size_t position = 0; position < digits.size(); ++position) {
        char32_t c = digits[digits.size() - 1 - position];
        if (c < U'0' || c > U'9') return std::nullopt;
        int digit = static_cast<int>(c - U'0');
        if (position % 2 == doubled_parity) {
            digit *= 2;
            if (digit > 9) digit -= 9;
        }
        sum += digit;
    }
    return sum;
}

} // namespace

std::optional<bool> verif_clef_luhn(std::u32string_view digits) {
    std::optional<int> sum = luhn_sum(digits, 1);
    if (!sum) return std::nullopt;
    return *sum % 10 == 0;
}

std::optional<bool> verif_clef_luhn_siren(std::u32string_view siren) {
    if (siren.size() != 9) return false;
    return verif_clef_luhn(siren);
}

std::optional<bool> verif_clef_luhn_siret(std::u32string_view siret) {
    if (siret.size() != 14) return false;
    return verif_clef_luhn(siret);
}

std::optional<int> calcul_clef_luhn(std::u32string_view digits) {
    std::optional<int> sum = luhn_sum(digits, 0);
    if (!sum) return std::nullopt;
    // A sum that is already a multiple of 10 gives 0, not 10.
    return (10 - *sum % 10) % 10;
}

std::optional<int> calcul_clef_luhn_siret(std::u32string_view siret_without_key) {
    if (siret_without_key.size() != 13) return -1;
    return calcul_clef_luhn(siret_without_key);
}

std::optional<Text> calcul_siret(std::u32string_view siren, std::u32string_view etablissement) {
    Text joined(siren);
    if (etablissement.size() < 4) joined.append(4 - etablissement.size(), U'0');
    joined += etablissement;
    if (joined.size() != 13) return U"-1";
    std::optional<int> key = calcul_clef_luhn_siret(joined);
    if (!key) return std::nullopt;
    joined.push_back(U'0' + static_cast<char32_t>(*key));
    return joined;
}

} // namespace orv
