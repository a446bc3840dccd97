#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/settings.h"
#include "engine/value.h"

// The problem report's mail: its body, its attachments and its sending to the support mailbox.
namespace orv {

// What the window gathers for a problem report; texts are UTF-8.
struct ProblemReport {
    std::string comment;            // already "Aucun commentaire fourni." when none was given
    std::string expression;         // the input box's whole text
    std::string system_description; // infos_sed(): four lines, each ended
    std::string memory;             // the two memory lines, each ended
};

inline constexpr const char* NomFichier_capture = "capture_ecran.jpeg";

// The mail's body, line by line.
std::string corps_signalement(const ProblemReport& report);

// The capture, then the calculation journal, under `root`.
std::vector<std::filesystem::path> pieces_signalement(const std::filesystem::path& root);

// One mail to the support recipients through the same message and SMTPS code as ENVOI_MEL.
// Attachments whose file does not exist are left out.
Text envoi_mel_orv(const Settings& settings, const std::string& subject, const std::string& body,
                   const std::vector<std::filesystem::path>& attachments);

// The settings that still need a value before a report can be sent, as the message the
// "Signalement" box shows; nothing when the support account is complete.
std::optional<Text> support_settings_missing(const Settings& settings,
                                             const std::filesystem::path& settings_file);

// What the "Signalement" box says once the mail has left.
inline constexpr std::u32string_view report_sent_text = U"Transmission réalisée avec succès.";

// Builds and sends the report; gives the text of the "Signalement" box.
Text transmettre_signalement(const std::filesystem::path& root, const Settings& settings,
                             const ProblemReport& report);

} // namespace orv
