#pragma once

#include <optional>
#include <vector>

#include "app/console.h"
#include "base/frontend.h"
#include "session/session.h"

// Orvane without a window (--eval, --run, --batch): a Frontend of scripted answers and the loop
// that runs requests and prints their result lines.
namespace orv {

// The window's result line and input box, without a window: dialogs answer as if cancelled.
class HeadlessFrontend : public Frontend {
  public:
    void show_result(const DisplayUpdate& update) override;
    void set_result_buttons_enabled(bool) override {}
    void set_insert_button_enabled(bool) override {}
    Text input_text() override { return input; }
    void set_input_text(const Text& text) override { input = text; }
    std::optional<Text> ask_text(const Text&, const Text&, const Text&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> choose_open_file(const Text&, const std::filesystem::path&,
                                                          const std::vector<FileFilter>&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> choose_save_file(const Text&, const std::filesystem::path&,
                                                          const std::vector<FileFilter>&) override {
        return std::nullopt;
    }

    // Message boxes become lines on standard error; questions are declined; no editor is run.
    void show_message(MessageKind kind, const Text& title, const Text& text) override;
    SaveChoice ask_save_choice(const Text&, const Text&) override { return SaveChoice::dont_save; }
    EditorRun run_text_editor(const std::filesystem::path&, EditorUse) override {
        return {false, 0, U"pas d'éditeur de texte sans fenêtre"};
    }

    // The step of a long calculation on standard error when it is a terminal; Ctrl+C stops it.
    bool report_progress(const ProgressReport& report) override;
    void end_progress() override;
    bool progress_on_terminal = false;
    bool progress_shown = false;
    Console* err = nullptr; // where messages and progress go

    Text input;
    Text line;
    DisplayUpdate::Kind kind = DisplayUpdate::Kind::Result;
    std::vector<long> highlight;
};

// Runs one evaluation request as "EVALUER" would, prints the result line to `out` and, after an
// error display, the expression's first line and a caret to `err`. True when it was an error.
bool run_request(Session& session, HeadlessFrontend& frontend, const Text& expression, Console& out,
                 Console& err);

// Whether Ctrl+C stopped the last request.
bool interrupted_by_user();

// Any command line with arguments: the information options, the usage errors, and --eval, --run,
// --batch with the option switches, without a window. Returns the exit status.
int run_command_line(int argc, char** argv);

} // namespace orv
