/*
 * Chooses the command line of a text editor and runs it on one file, returning when run_and_wait
 * does. A command from the settings wins; otherwise each platform tries its own defaults.
 * open_in_text_editor turns an empty command into a message naming the setting to fill in.
 */
#include "workspace/text_editor.h"

#include "base/process.h"

namespace orv {

std::vector<std::string> editor_command(const Settings& settings, EditorUse use) {
    if (!settings.text_editor.empty()) return settings.text_editor;
#ifdef _WIN32
    if (use == EditorUse::expression) {
        for (const char* candidate : {"C:\\Program Files\\Notepad++\\notepad++.exe",
                                      "C:\\Program Files (x86)\\Notepad++\\notepad++.exe"}) {
            // The error_code overload does not throw: a path that cannot be examined counts as
            // absent and the next candidate is tried.
            std::error_code ec;
            if (std::filesystem::exists(candidate, ec))
                return {candidate, "-multiInst", "-notabbar", "-nosession"};
        }
    }
    return {"notepad.exe"};
#else
    (void)use;
    // Each one started so that it stays in the foreground until its window is closed, even when
    // another instance of the same editor is already open.
    static const std::vector<std::vector<std::string>> desktop_editors = {
        {"gnome-text-editor", "--standalone"}, {"gedit", "--wait"}, {"kate", "--block"},
        {"mousepad", "--disable-server"},      {"xed", "--wait"},
    };
    for (const auto& command : desktop_editors)
        if (find_program(command.front())) return command;
    return {};
#endif
}

EditorRun open_in_text_editor(const std::filesystem::path& file, EditorUse use,
                              const Settings& settings) {
    std::vector<std::string> command = editor_command(settings, use);
    if (command.empty())
        return {false, 0,
                U"aucun éditeur de texte trouvé ; indiquez-en un sous la clé Editeur_texte du "
                U"fichier de réglages"};
    // u8string gives UTF-8 on each platform; its char8_t units do not convert to std::string,
    // hence the copy by iterators.
    std::u8string path = file.u8string();
    command.emplace_back(path.begin(), path.end());
    return run_and_wait(command);
}

} // namespace orv
