#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"

// The one interface through which the core talks to the person: the result line, the input box,
// questions, file choices, the text editor and progress.
namespace orv {

// What the result line must become, decided by the core's display rules.
struct DisplayUpdate {
    enum class Kind { Error, Info, Result };
    Kind kind = Kind::Result;
    Text line;
    // When set, the "error" highlight is removed from the input box, then `highlight` is tagged.
    bool reset_highlight = false;
    std::vector<long> highlight;
};

struct FileFilter {
    std::string label;   // "Fichiers EXP"
    std::string pattern; // "*.EXP"
};

enum class MessageKind { warning, error };

// The three buttons of the question asked before an unsaved expression is cleared.
enum class SaveChoice { save, save_as, dont_save };

// Expression files may open in a richer editor than the plain one used for the data files.
enum class EditorUse { plain, expression };

// How far a long piece of work has gone, for the progress window.
struct ProgressReport {
    Text step;          // "Lecture du fichier", "Tour 1 234 567"
    double share = -1;  // the part done, from 0 to 1; negative when unknown
    double seconds = 0; // since the request began
};

struct EditorRun {
    bool started = false;
    int exit_status = 0;
    Text failure; // why it could not be started
};

// The only way the core reaches the person: the window implements it with widgets and dialogs,
// the headless runner and the tests with scripted answers.
class Frontend {
  public:
    virtual ~Frontend() = default;

    virtual void show_result(const DisplayUpdate& update) = 0;
    // "Copier le résultat" and M1 to M5 share one state.
    virtual void set_result_buttons_enabled(bool enabled) = 0;
    // M1 to M5 alone, after the shared state was set: a request whose outcome is an error or an
    // Info message leaves them disabled while "Copier le résultat" is enabled.
    virtual void set_store_buttons_enabled(bool) {}
    virtual void set_insert_button_enabled(bool enabled) = 0;

    virtual Text input_text() = 0;
    // The box's text replaced by the program (a load, the editor's return, "RAZ EXP"): the result
    // shown belonged to the text before, so the window empties the result line and disables
    // "Copier le résultat" and M1 to M5, as a key press does.
    virtual void set_input_text(const Text& text) = 0;

    // A one-line question; nothing when the person cancels.
    virtual std::optional<Text> ask_text(const Text& title, const Text& prompt,
                                         const Text& initial) = 0;
    virtual std::optional<std::filesystem::path>
    choose_open_file(const Text& title, const std::filesystem::path& initial_dir,
                     const std::vector<FileFilter>& filters) = 0;
    // For a save, `initial_dir` may also be a proposed file name, shown selected in its folder.
    virtual std::optional<std::filesystem::path>
    choose_save_file(const Text& title, const std::filesystem::path& initial_dir,
                     const std::vector<FileFilter>& filters) = 0;

    // A modal message box; returns once the person has closed it.
    virtual void show_message(MessageKind kind, const Text& title, const Text& text) = 0;
    // Closing the question by its title bar counts as "dont_save".
    virtual SaveChoice ask_save_choice(const Text& title, const Text& question) = 0;
    // Opens the file in the text editor and returns once the editor has ended; the window is
    // taken off always-on-top meanwhile.
    virtual EditorRun run_text_editor(const std::filesystem::path& file, EditorUse use) = 0;

    // Long work reports its step now and then, at most every ~50 ms; true when the person asked
    // to stop. A frontend with no way to show it lets the work go on.
    virtual bool report_progress(const ProgressReport&) { return false; }
    // The request is over: whatever showed its progress goes away.
    virtual void end_progress() {}
};

} // namespace orv
