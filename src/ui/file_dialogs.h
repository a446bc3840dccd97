#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

#include "base/frontend.h"

class QWidget;

// The file choices the core asks for: Qt's own dialog, in French, with the core's filters.
namespace orv {

std::optional<std::filesystem::path> open_file_dialog(QWidget* parent, const QString& title,
                                                      const std::filesystem::path& initial_dir,
                                                      const std::vector<FileFilter>& filters);
// Asks before an existing file is replaced; a name typed without extension gets `default_suffix`.
std::optional<std::filesystem::path> save_file_dialog(QWidget* parent, const QString& title,
                                                      const std::filesystem::path& initial_dir,
                                                      const QString& proposed_name,
                                                      const QString& default_suffix,
                                                      const std::vector<FileFilter>& filters);

} // namespace orv
