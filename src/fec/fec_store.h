#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/export_names.h"
#include "engine/value.h"
#include "fec/fec_state.h"
#include "fec/fec_table.h"

// The store of loaded entries: what the FEC built-ins do to `multifec`, free of the formula
// language so that the window and the tests can call it too.

namespace orv {

// The session's table, created empty on first use.
FecTable& multifec_of(FecState& fec);

// Lines whose content, leaving the eight identification columns aside, occurs in no other line.
std::vector<uint8_t> lines_without_twin(const FecTable& table);

// Removes the lines of one FEC (every version); returns how many went.
size_t fec_liberer(FecTable& table, std::string_view siren, std::string_view period);

// A multi-FEC file (";", ISO-8859-1, table text form) read into a table with the conversions
// the store applies; the French description of the failure otherwise.
struct MultiFecRead {
    std::optional<FecTable> table;
    std::string error;   // reading failed: goes after "Erreur lors du chargement du fichier"
    std::string refusal; // content refused (missing column, bad prefix): a whole message
};
MultiFecRead read_multifec_file(const std::filesystem::path& path);

// Available physical memory in gibibytes, memory held by the table in mebibytes.
std::pair<double, double> mesure_memoire(const FecState& fec);

// One entry of the "Liste des FEC" window per SIREN_FEC, AAAAMM_FEC and Version.
struct FecListEntry {
    std::string siren, period, version;
    size_t lines = 0;  // lines whose Solde is present
    double total = 0;  // minus the sum of Solde
    std::string label; // "{siren} | {period} | {version} (Nb lignes: …, Solde FEC: …)"
};
std::vector<FecListEntry> liste_FEC(const FecTable& table);
// -1234567.891 gives "-1 234 567.89".
std::string format_fec_total(double total);

} // namespace orv
