#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "fec/check/fec_check.h"

// What the check leaves for the auditor: a ";" separated list and a workbook.

namespace orv {

// Exports/FEC ORV {stem} controle.txt and .xlsx.
std::filesystem::path check_text_path(const std::string& stem);
std::filesystem::path check_workbook_path(const std::string& stem);

// The list: header Regle;Gravite;Ligne;Colonne;Valeur;Detail, one line per listed anomaly.
std::string check_report_text(const FecCheckReport& report);

// The workbook (sheets "SYNTHESE" and "ANOMALIES") written to `path`; the failure otherwise.
std::optional<std::string> write_check_workbook(const FecCheckReport& report,
                                                const std::filesystem::path& path);

// The line of the exercise as the summary states it ("du 01/01/2023 au 31/12/2023 …").
std::string exercise_text(const FecCheckReport& report);

} // namespace orv
