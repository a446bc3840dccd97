#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/value.h"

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

// The only way the core reaches the person: the window implements it with widgets and dialogs,
// the headless runner and the tests with scripted answers.
class Frontend {
  public:
    virtual ~Frontend() = default;

    virtual void show_result(const DisplayUpdate &update) = 0;
    // "Copier le résultat" and M1 to M5 share one state.
    virtual void set_result_buttons_enabled(bool enabled) = 0;
    virtual void set_insert_button_enabled(bool enabled) = 0;

    virtual Text input_text() = 0;
    virtual void set_input_text(const Text &text) = 0;

    // A one-line question; nothing when the person cancels.
    virtual std::optional<Text> ask_text(const Text &title, const Text &prompt) = 0;
    virtual std::optional<std::filesystem::path>
    choose_open_file(const Text &title, const std::filesystem::path &initial_dir,
                     const std::vector<FileFilter> &filters) = 0;
    virtual std::optional<std::filesystem::path>
    choose_save_file(const Text &title, const std::filesystem::path &initial_dir,
                     const std::vector<FileFilter> &filters) = 0;
};

} // namespace orv
