#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "engine/frontend.h"

namespace orv {

// A frontend whose answers the test writes in advance and whose displays it reads back.
class ScriptedFrontend : public Frontend {
  public:
    void show_result(const DisplayUpdate &update) override {
        shown.push_back(update);
        line = update.line;
        kind = update.kind;
        if (update.reset_highlight) highlight = update.highlight;
    }
    void set_result_buttons_enabled(bool enabled) override { result_buttons = enabled; }
    void set_insert_button_enabled(bool enabled) override { insert_button = enabled; }
    Text input_text() override { return input; }
    void set_input_text(const Text &text) override { input = text; }
    std::optional<Text> ask_text(const Text &title, const Text &prompt) override {
        questions.push_back({title, prompt});
        return pop(text_answers);
    }
    std::optional<std::filesystem::path>
    choose_open_file(const Text &, const std::filesystem::path &,
                     const std::vector<FileFilter> &) override {
        return pop(file_answers);
    }
    std::optional<std::filesystem::path>
    choose_save_file(const Text &, const std::filesystem::path &,
                     const std::vector<FileFilter> &) override {
        return pop(file_answers);
    }

    Text input;
    Text line;
    DisplayUpdate::Kind kind = DisplayUpdate::Kind::Result;
    std::vector<long> highlight;
    std::vector<DisplayUpdate> shown;
    bool result_buttons = false;
    bool insert_button = false;
    std::vector<std::pair<Text, Text>> questions;
    // Answers given in order; an empty optional cancels, an exhausted queue cancels too.
    std::deque<std::optional<Text>> text_answers;
    std::deque<std::optional<std::filesystem::path>> file_answers;

  private:
    template <class T> static std::optional<T> pop(std::deque<std::optional<T>> &q) {
        if (q.empty()) return std::nullopt;
        auto v = q.front();
        q.pop_front();
        return v;
    }
};

} // namespace orv
