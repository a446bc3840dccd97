#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/settings.h"
#include "fec/fec_table.h"

// The analysis workbook a FEC load leaves in Exports.
namespace orv {

// Writes the analysis workbook of these lines to `path`; the failure's description otherwise.
// The settings give the rights notice and the addresses its first sheet shows.
std::optional<std::string> write_workbook(const FecTable& lines, const std::filesystem::path& path,
                                          const Settings& settings);

} // namespace orv
