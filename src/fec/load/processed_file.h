#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/workspace.h"
#include "engine/progress.h"
#include "fec/fec_table.h"

// The two files every load leaves in "Exports": the processed text file and the workbook.

namespace orv {

// Exports/FEC ORV {name}, and the same with ".xlsx" for ".txt" or ".TXT".
std::filesystem::path processed_file_path(const std::string& fec_name);
std::filesystem::path workbook_file_path(const std::string& fec_name);

// Both files, or neither: each is written to a temporary file, and both replace their targets
// only once both are complete. The French message of the failure otherwise.
// With `progress` the person may stop the writing, which then leaves both targets as they were.
std::optional<std::string> write_fec_outputs(const Workspace& ws, const FecTable& lines,
                                             const std::string& fec_name, char separator,
                                             Progress* progress = nullptr);

} // namespace orv
