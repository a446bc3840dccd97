#pragma once

// Reading the cells of a FEC as the loader and the check read them: dates, amounts and account
// prefixes, each a small function of its text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// A day count as a text date DD/MM/YYYY.
std::string text_date(int32_t days);
// Exactly eight digits YYYYMMDD forming a real date; nothing otherwise.
std::optional<int32_t> read_yyyymmdd(std::string_view s);
// A decimal amount with a comma or a point; nothing for anything else.
std::optional<double> read_amount(std::string_view s);
// A prefix of an account number read as a whole number (surrounding blanks allowed).
std::optional<int64_t> read_whole_prefix(std::string_view s);
// A text that SQLite would take for a number when giving it numeric affinity, in the plain forms
// users write (sign, digits, one point, exponent; blanks around): its value.
bool sql_number_text(std::string_view s, double& value);

} // namespace orv
