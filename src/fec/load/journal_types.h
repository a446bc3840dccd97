#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/text.h"

// The journal types file (FEC_JOURNAUX.ORV): reading it, and the types it gives each journal of a
// company.
namespace orv {

// The journal types of one company: for each journal code, the types in file order.
using JournalTypes = std::unordered_map<std::string, std::vector<std::string>>;

// The types "FEC_JOURNAUX.ORV" gives the company `siren`; `present` tells whether the file exists
// (a missing file is no failure). The French message of a refusal otherwise.
std::optional<Text> read_journal_types(const std::filesystem::path& file, const std::string& siren,
                                       JournalTypes& types, bool& present);

} // namespace orv
