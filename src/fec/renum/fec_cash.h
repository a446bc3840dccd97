#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "fec/fec_table.h"

// Daily balances of the cash accounts (class 53) of every FEC held in the entries table: the
// day's movements, the balance at the end of each day from the opening balance, and a flag on
// the days that end in credit.

namespace orv {

// The output rows (one per account, day, label, sector and perimeter), or the French reason why
// they cannot be computed (a column the table lacks).
struct CashBalances {
    std::optional<FecTable> rows;
    std::string error;
};
CashBalances soldes_quotidiens_caisse(const FecTable& table);

// A text date (day/month/year, one or two digits for day and month) or a calendar date as days
// since 1970-01-01; nothing otherwise.
std::optional<int32_t> calendar_day(const Cell& cell);

} // namespace orv
