/*
 * Stands in for the window in tests: operations call it through the Frontend interface, and the
 * test works on its public fields. Answers are queued before the operation runs and consumed from
 * the front, one per question, while displays, questions, messages and edited files are appended
 * to lists in call order. Fields such as line, kind and the button flags hold just the latest
 * state. An exhausted queue does not block or fail; it acts as a cancel, or as declining to save.
 */
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "base/frontend.h"

namespace orv {

// A frontend whose answers the test writes in advance and whose displays it reads back.
class ScriptedFrontend : public Frontend {
  public:
    void show_result(const DisplayUpdate& update) override {
        shown.push_back(update);
        line = update.line;
        kind = update.kind;
        // Without the reset flag the earlier highlight stays, so this field can come from an older
        // update than line and kind do.
        if (update.reset_highlight) highlight = update.highlight;
    }
    // Switching the result buttons also switches the store buttons. A caller that wants them to
    // differ must call set_store_buttons_enabled afterwards, or this call overrides it.
    void set_result_buttons_enabled(bool enabled) override {
        result_buttons = enabled;
        store_buttons = enabled;
    }
    void set_store_buttons_enabled(bool enabled) override { store_buttons = enabled; }
    void set_insert_button_enabled(bool enabled) override { insert_button = enabled; }
    Text input_text() override { return input; }
    void set_input_text(const Text& text) override { input = text; }
    std::optional<Text> ask_text(const Text& title, const Text& prompt,
                                 const Text& initial) override {
        // The question is recorded before an answer is taken, so a cancelled one is listed too.
        questions.push_back({title, prompt});
        initial_answers.push_back(initial);
        return pop(text_answers);
    }
    std::optional<std::filesystem::path> choose_open_file(const Text& title,
                                                          const std::filesystem::path& initial,
                                                          const std::vector<FileFilter>&) override {
        file_requests.push_back({title, initial});
        return pop(file_answers);
    }
    std::optional<std::filesystem::path> choose_save_file(const Text& title,
                                                          const std::filesystem::path& initial,
                                                          const std::vector<FileFilter>&) override {
        file_requests.push_back({title, initial});
        return pop(file_answers);
    }
    void show_message(MessageKind message_kind, const Text& title, const Text& text) override {
        messages.push_back({message_kind, title, text});
    }
    SaveChoice ask_save_choice(const Text& title, const Text&) override {
        save_questions.push_back(title);
        if (save_choices.empty()) return SaveChoice::dont_save;
        SaveChoice choice = save_choices.front();
        save_choices.pop_front();
        return choice;
    }
    EditorRun run_text_editor(const std::filesystem::path& file, EditorUse use) override {
        edited_files.push_back(file);
        if (editor) return editor(file, use);
        return {true, 0, {}};
    }

    Text input;
    Text line;
    DisplayUpdate::Kind kind = DisplayUpdate::Kind::Result;
    std::vector<long> highlight;
    // Keeps each update in order, for tests that need more than the last line; nothing here clears
    // it.
    std::vector<DisplayUpdate> shown;
    bool result_buttons = false;
    bool store_buttons = false;
    bool insert_button = false;
    std::vector<std::pair<Text, Text>> questions;
    std::vector<Text> initial_answers;
    // Answers given in order; an empty optional cancels, an exhausted queue cancels too.
    std::deque<std::optional<Text>> text_answers;
    // Shared by the open and save dialogs, so answers must be queued in the order the dialogs
    // appear, whichever kind each one is.
    std::deque<std::optional<std::filesystem::path>> file_answers;
    std::vector<std::pair<Text, std::filesystem::path>> file_requests; // title, starting point

    struct Message {
        MessageKind kind;
        Text title;
        Text text;
    };
    std::vector<Message> messages;
    std::deque<SaveChoice> save_choices; // exhausted: "Ne pas enregistrer"
    std::vector<Text> save_questions;
    // Stands for the person in the editor; unset, the editor closes at once without a change.
    std::function<EditorRun(const std::filesystem::path&, EditorUse)> editor;
    std::vector<std::filesystem::path> edited_files;

  private:
    // With a queue holding an empty optional and then a value, the first call cancels, the second
    // returns the value and the third cancels because nothing is left.
    template <class T> static std::optional<T> pop(std::deque<std::optional<T>>& q) {
        if (q.empty()) return std::nullopt;
        // Copied before pop_front, which destroys the element that front refers to.
        auto v = q.front();
        q.pop_front();
        return v;
    }
};

} // namespace orv
