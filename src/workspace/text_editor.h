#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/frontend.h"
#include "base/settings.h"

// Opening a file in the user's text editor and waiting for it to close.
namespace orv {

// The program and arguments that open a file for editing (the file itself is added last): the
// setting "Editeur_texte" when set, else the platform's default for that use. Empty when no editor
// can be found.
std::vector<std::string> editor_command(const Settings& settings, EditorUse use);

// What the window's Frontend runs: starts the editor the settings name, without a shell, and waits
// until it has ended.
EditorRun open_in_text_editor(const std::filesystem::path& file, EditorUse use,
                              const Settings& settings);

} // namespace orv
