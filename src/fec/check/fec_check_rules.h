#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rules of the FEC check: their codes, severities and descriptions, and the readers of one
// field (dates, amounts) that several rules share.

namespace orv::fec_check {

// Sums of millionths over millions of lines need more than 64 bits.
__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 WideUnsigned;

// In the order of their codes, which is the order of the report.
enum Rule : uint8_t {
    E01,
    E02,
    E03,
    E04,
    F01,
    F02,
    F03,
    F04,
    F05,
    F06,
    G01,
    G02,
    G03,
    G04,
    G05,
    L01,
    L02,
    L03,
    L04,
    L05,
    L06,
    L07,
    L08,
    L09,
    L10,
    L11,
    L12,
    L13,
    RuleCount
};

struct RuleInfo {
    const char* code;
    bool blocking;
    const char* description; // UTF-8
};
const RuleInfo& rule_info(Rule r);
inline const char* severity_text(Rule r) {
    return rule_info(r).blocking ? "bloquante" : "avertissement";
}

// The columns the layouts name, in the order of the legal layout.
enum Col : uint8_t {
    JournalCode,
    JournalLib,
    EcritureNum,
    EcritureDate,
    CompteNum,
    CompteLib,
    CompAuxNum,
    CompAuxLib,
    PieceRef,
    PieceDate,
    EcritureLib,
    Debit,
    Credit,
    Montant,
    Sens,
    EcritureLet,
    DateLet,
    ValidDate,
    Montantdevise,
    Idevise,
    DateRglt,
    ModeRglt,
    NatOp,
    IdClient,
    ColCount
};
const char* column_name(Col c);

// What the header line says: the separator, the layout it follows, where each column is.
struct HeaderInfo {
    char separator = 0;                // 0: neither tab nor "|" (F03)
    bool amount_and_sense = false;     // Montant and Sens in place of Debit and Credit
    size_t width = 0;                  // fields of the header
    bool trailing_empty = false;       // the header ends with a separator
    std::array<int, ColCount> where{}; // field index, or -1
    std::vector<std::string> names;    // as written (UTF-8), for the column of each anomaly
};

// A date field as the check reads it (blanks around it already removed, not empty).
struct DateRead {
    enum Kind { bad, canonical, other_form } kind = bad;
    int32_t day = 0; // days since 1970-01-01
};
DateRead read_check_date(std::string_view s);
// "00000000" stands for no date.
bool empty_date(std::string_view trimmed);

// An amount read exactly, in millionths of a unit, as the legal layout writes it or nearly.
struct AmountRead {
    bool ok = false;
    bool point = false, trailing_sign = false, exponent = false;
    bool out_of_range = false; // well formed, but beyond what is read exactly
    int64_t micros = 0;
};
AmountRead read_check_amount(std::string_view trimmed);

// A signed quantity of millionths written as French accounting text: "-12,50", "0,001".
std::string micros_text(Wide micros);
// YYYYMMDD of a day count, and DD/MM/YYYY for sentences.
std::string ymd_text(int32_t day);
std::string dmy_text(int32_t day);

// The SIREN check key (Luhn) of nine digits.
bool siren_key_ok(std::string_view nine_digits);

// Bytes of the file as UTF-8: the file is UTF-8, or else ISO-8859-15.
std::string to_report_text(std::string_view bytes, bool utf8);

} // namespace orv::fec_check
