#pragma once

#include <string_view>
#include <vector>

#include "engine/value.h"

// Reading the calculation journal back, entry by entry.
namespace orv {

// One request as the calculation journal kept it: the expression, and the result's text form
// with its points written as commas.
struct JournalEntry {
    Text expression;
    Text result;
};

// The entries of a journal file's bytes, oldest first. The file's only separator, " = ", may
// also stand inside an expression or a result, and an expression may span lines: an entry ends
// at the first " = " before which the expression's quotes and brackets balance, as every
// journaled expression's do, and a text result whose closing quote is on a later line takes
// those lines too. Bytes that do not read in the platform's encoding are read as ISO-8859-1.
// Lines that never make an entry (a foreign file, a cut last line) are left out.
std::vector<JournalEntry> read_journal_entries(std::string_view bytes);

} // namespace orv
