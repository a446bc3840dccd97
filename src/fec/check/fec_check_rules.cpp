/*
 * Holds the text of each rule and the strict readers and writers of dates, amounts and SIREN
 * numbers that the checks use. The readers expect trimmed text, accept a few fixed forms and
 * return what they found along with flags for unusual writing, so that the caller chooses the rule
 * to report. Amounts become whole millionths without passing through floating point, which lets
 * the totals be compared exactly. The functions keep no state between calls.
 */
#include "fec/check/fec_check_rules.h"

#include "fec/fec_table.h"
#include "fec/table/cell_reading.h"

namespace orv::fec_check {

namespace {

// rule_info() indexes this table by Rule, so the rows must stand in the order of that enum; a row
// out of place would give a rule another's code and text.
constexpr RuleInfo rules[RuleCount] = {
    {"E01", true, "Écriture déséquilibrée : total des débits différent du total des crédits"},
    {"E02", false, "Écriture d'une seule ligne"},
    {"E03", false, "Écriture portant plusieurs dates d'écriture (EcritureDate)"},
    {"E04", false, "Écriture portant plusieurs codes journal (JournalCode)"},
    {"F01", true,
     "Nom du fichier différent de SIRENFECAAAAMMJJ (neuf chiffres, FEC, date de "
     "clôture réelle)"},
    {"F02", false, "SIREN du nom du fichier dont la clé de contrôle est fausse"},
    {"F03", true, "Ligne d'en-tête non séparée par des tabulations ou des barres verticales"},
    {"F04", true, "Colonne obligatoire absente de la ligne d'en-tête"},
    {"F05", false, "Colonne inconnue, en double ou hors de sa place dans la ligne d'en-tête"},
    {"F06", true, "Aucune ligne après la ligne d'en-tête"},
    {"G01", true, "Total des débits du fichier différent du total des crédits"},
    {"G02", false, "Rupture dans la numérotation des écritures"},
    {"G03", false, "Numérotation contraire à l'ordre des dates"},
    {"G04", false, "Compte (CompteNum) portant plusieurs libellés"},
    {"G05", false, "Journal (JournalCode) portant plusieurs libellés"},
    {"L01", true, "Nombre de champs différent de celui de la ligne d'en-tête"},
    {"L02", true, "Champ obligatoire vide"},
    {"L03", true, "Date qui n'est pas une date réelle du calendrier"},
    {"L04", true, "Montant illisible (séparateur de milliers, symbole monétaire, lettres)"},
    {"L05", false, "Débit et crédit tous deux renseignés ou tous deux nuls"},
    {"L06", false, "Champ d'une paire renseigné et l'autre vide"},
    {"L07", false, "Date d'écriture hors de l'exercice"},
    {"L08", true, "Sens différent de D, C, +1 ou -1"},
    {"L09", false, "Champ demandé par la description légale vide"},
    {"L10", false, "Date qui n'est pas écrite AAAAMMJJ"},
    {"L11", false, "Montant écrit avec un point décimal, un signe final ou un exposant"},
    {"L12", false, "Numéro de compte ne commençant pas par trois chiffres"},
    {"L13", true, "Champ entre guillemets contenant le séparateur ou un saut de ligne"},
};

bool digit(char c) { return c >= '0' && c <= '9'; }

bool digits(std::string_view s) {
    // Empty text is refused, so a part that must hold digits has at least one: a time ending in
    // "." fails.
    if (s.empty()) return false;
    for (char c : s)
        if (!digit(c)) return false;
    return true;
}

// HH:MM, HH:MM:SS or HH:MM:SS.fraction after a date.
bool time_of_day(std::string_view t) {
    // The length is tested before the indexes are used. Hours are checked by value and minutes by
    // their first digit, so 23:59 passes while 24:00 and 12:60 do not.
    if (t.size() < 5 || !digits(t.substr(0, 2)) || t[2] != ':' || !digits(t.substr(3, 2)))
        return false;
    if ((t[0] - '0') * 10 + (t[1] - '0') > 23 || t[3] > '5') return false;
    t.remove_prefix(5);
    if (t.empty()) return true;
    // Seconds are optional, but whatever follows the minutes must be a full ":SS"; a leap second
    // of 60 is refused.
    if (t.size() < 3 || t[0] != ':' || !digits(t.substr(1, 2)) || t[1] > '5') return false;
    t.remove_prefix(3);
    return t.empty() || (t[0] == '.' && digits(t.substr(1)));
}

} // namespace

const RuleInfo& rule_info(Rule r) { return rules[r]; }

// Only eight zeros without separators stand for no date; zeros in another form go on to
// read_check_date().
bool empty_date(std::string_view trimmed) { return trimmed.empty() || trimmed == "00000000"; }

DateRead read_check_date(std::string_view s) {
    DateRead out;
    // Each accepted form puts its digits here as YYYYMMDD, so one calendar check serves them all.
    char ymd[8];
    std::string_view rest;
    bool canonical = false;
    if (s.size() >= 8 && digits(s.substr(0, 8))) {
        std::copy(s.begin(), s.begin() + 8, ymd);
        rest = s.substr(8);
        // Eight digits followed by a time, as in 20230131 00:00:00, are readable but not
        // canonical.
        canonical = rest.empty();
    } else if (s.size() >= 10 && digits(s.substr(0, 4)) && s[4] == '-' && digits(s.substr(5, 2)) &&
               s[7] == '-' && digits(s.substr(8, 2))) {
        const char v[8] = {s[0], s[1], s[2], s[3], s[5], s[6], s[8], s[9]};
        std::copy(v, v + 8, ymd);
        rest = s.substr(10);
    } else if (s.size() >= 10 && digits(s.substr(0, 2)) && s[2] == '/' && digits(s.substr(3, 2)) &&
               s[5] == '/' && digits(s.substr(6, 4))) {
        // For 31/01/2023 this takes the year from places 6 to 9, then the month and the day,
        // giving 20230131.
        const char v[8] = {s[6], s[7], s[8], s[9], s[3], s[4], s[0], s[1]};
        std::copy(v, v + 8, ymd);
        rest = s.substr(10);
    } else {
        return out;
    }
    // Only a time after a space or a T may follow the date. A ninth digit or any other text makes
    // the whole value unreadable.
    if (!rest.empty() && !((rest[0] == ' ' || rest[0] == 'T') && time_of_day(rest.substr(1))))
        return out;
    // The form alone would let 30/02/2023 through; read_yyyymmdd() decides whether the day exists.
    auto day = read_yyyymmdd(std::string_view(ymd, 8));
    if (!day) return out;
    out.kind = canonical ? DateRead::canonical : DateRead::other_form;
    out.day = *day;
    return out;
}

// Reads, in this order, a sign, digits, a decimal mark with digits, an exponent and a final sign;
// only the first digits are required. An early return leaves ok unset by this function.
AmountRead read_check_amount(std::string_view s) {
    AmountRead out;
    size_t i = 0;
    const size_t n = s.size();
    bool negative = false, lead_sign = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        lead_sign = true;
        ++i;
    }
    // Digits of the whole part, then of the fraction: the mantissa, leading zeros dropped.
    std::string mantissa;
    size_t start = i;
    while (i < n && digit(s[i])) ++i;
    // A digit must come before the decimal mark, so ",50" is refused; "12," is refused further on
    // for want of a digit after it.
    if (i == start) return out;
    mantissa.assign(s.substr(start, i - start));
    int scale = 0; // digits after the decimal mark
    if (i < n && (s[i] == ',' || s[i] == '.')) {
        out.point = s[i] == '.';
        start = ++i;
        while (i < n && digit(s[i])) ++i;
        if (i == start) return out;
        mantissa.append(s.substr(start, i - start));
        scale = static_cast<int>(i - start);
    }
    long exponent = 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        out.exponent = true;
        ++i;
        bool neg_exp = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) neg_exp = s[i++] == '-';
        start = i;
        while (i < n && digit(s[i])) {
            // Stops growing after six digits so that a long exponent cannot overflow. The
            // remaining digits are still consumed, and the range test below turns such values away
            // unless they are zero.
            if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (i == start) return out;
        if (neg_exp) exponent = -exponent;
    }
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        // One sign only: "5-" reads as minus five, while "-5-" is refused.
        if (lead_sign) return out;
        out.trailing_sign = true;
        negative = s[i] == '-';
        ++i;
    }
    // Anything left over, such as a space between thousands or a currency symbol, makes the amount
    // unreadable.
    if (i != n) return out;
    out.ok = true;
    // The value is mantissa × 10^(exponent − scale); in millionths, the power is 6 more.
    size_t first = mantissa.find_first_not_of('0');
    // Leaves before the range test, so a zero with many decimals or a huge exponent is not called
    // out of range.
    if (first == std::string::npos) return out; // zero, whatever its form
    mantissa.erase(0, first);
    // For 12,50 the mantissa is 1250 and the scale 2, so the shift is 4 and the result 12 500 000.
    long shift = exponent - scale + 6;
    // Zeros beyond the sixth decimal cost nothing: 1,5000000 has a shift of -1, loses one zero and
    // fits. 1,2345678 has none to lose and is out of range.
    while (shift < 0 && !mantissa.empty() && mantissa.back() == '0') {
        mantissa.pop_back();
        ++shift;
    }
    // Eighteen digits always fit in int64_t, so the loops below cannot overflow.
    // 999999999999,999999 is the largest value accepted.
    if (shift < 0 || static_cast<long>(mantissa.size()) + shift > 18) {
        out.out_of_range = true;
        return out;
    }
    int64_t v = 0;
    for (char c : mantissa) v = v * 10 + (c - '0');
    for (long k = 0; k < shift; ++k) v *= 10;
    out.micros = negative ? -v : v;
    return out;
}

std::string micros_text(Wide micros) {
    const bool negative = micros < 0;
    WideUnsigned v = static_cast<WideUnsigned>(micros);
    // Negated as unsigned, because the lowest signed value has no positive counterpart.
    if (negative) v = -v;
    std::string whole;
    WideUnsigned units = v / 1000000;
    // Runs at least once, so that zero gives "0" before the comma.
    do {
        whole.insert(whole.begin(), static_cast<char>('0' + static_cast<int>(units % 10)));
        units /= 10;
    } while (units);
    std::string frac = std::to_string(static_cast<unsigned>(v % 1000000));
    // Padding keeps the zeros after the comma: 1 050 000 leaves 50000, padded to 050000 and then
    // trimmed to 05, which gives 1,05. At least two decimals stay.
    frac.insert(0, 6 - frac.size(), '0');
    while (frac.size() > 2 && frac.back() == '0') frac.pop_back();
    return (negative ? "-" : "") + whole + "," + frac;
}

std::string ymd_text(int32_t day) {
    const std::string t = text_date(day); // DD/MM/YYYY
    return t.substr(6, 4) + t.substr(3, 2) + t.substr(0, 2);
}

std::string dmy_text(int32_t day) { return text_date(day); }

// The Luhn check. The caller must pass digits only, as nothing is tested here. For 123456782 the
// sum is 40, so the key is right.
bool siren_key_ok(std::string_view nine) {
    int sum = 0;
    for (size_t i = 0; i < nine.size(); ++i) {
        int v = nine[i] - '0';
        // From the right, every second digit is doubled.
        if ((nine.size() - i) % 2 == 0) {
            v *= 2;
            // Taking 9 away equals adding the two digits: 8 doubled is 16, which counts as 7.
            if (v > 9) v -= 9;
        }
        sum += v;
    }
    return sum % 10 == 0;
}

std::string to_report_text(std::string_view bytes, bool utf8) {
    // Text already in UTF-8 is copied as it is, without checking that it is well formed.
    if (utf8) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    // Writes one code point as one to three UTF-8 bytes, enough for the values used here, the
    // highest being 0x20AC.
    auto put = [&](char32_t c) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    };
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        // The eight places where ISO-8859-15 differs from ISO-8859-1.
        switch (b) {
        case 0xA4:
            put(0x20AC);
            break;
        case 0xA6:
            put(0x0160);
            break;
        case 0xA8:
            put(0x0161);
            break;
        case 0xB4:
            put(0x017D);
            break;
        case 0xB8:
            put(0x017E);
            break;
        case 0xBC:
            put(0x0152);
            break;
        case 0xBD:
            put(0x0153);
            break;
        case 0xBE:
            put(0x0178);
            break;
        default:
            // The other bytes equal their code point: 0xE9 becomes the two bytes C3 A9.
            put(b);
        }
    }
    return out;
}

} // namespace orv::fec_check
