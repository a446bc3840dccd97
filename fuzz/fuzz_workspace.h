#pragma once

// A workspace of its own for the targets that run requests: a fresh temporary root, the process
// moved into it, no settings file, and a window that answers no question, opens no editor and
// lets through no request naming a built-in that sends, launches or writes where the input says.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "base/frontend.h"
#include "session/operations.h"
#include "session/session.h"

namespace orv::fuzzing {

inline std::filesystem::path temporary_root() {
    static const std::filesystem::path root = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvane_fuzz_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::filesystem::current_path(pattern);
        // An unreadable settings path: every key keeps its built-in default.
        setenv("ORVANE_CONFIG", (std::filesystem::path(pattern) / "absent.toml").c_str(), 1);
        return std::filesystem::path(pattern);
    }();
    return root;
}

// Names whose work leaves the workspace: mail, web registers, Access databases, files written at
// a path the request chooses, and the dialogs.
inline bool names_a_refused_builtin(std::u32string_view text) {
    static constexpr std::u32string_view refused[] = {
        U"ENVOI_MEL",  U"API_",          U"ACCDB",   U"FTXT_CREE",
        U"FTXT_ECRIT", U"FEC_EXPORT",    U"FEC_SQL", U"FEC_RENUMECR",
        U"SORTIE_TXT", U"CALC_POURCINT", U"_SELECT", U"ENTVAR",
    };
    for (std::u32string_view name : refused)
        if (text.find(name) != std::u32string_view::npos) return true;
    return false;
}

// Every request reads its text here, the ones EXP_LANCER nests included: a text naming a refused
// built-in becomes an empty request.
class RefusingFrontend : public Frontend {
  public:
    void show_result(const DisplayUpdate& update) override { line = update.line; }
    void set_result_buttons_enabled(bool) override {}
    void set_insert_button_enabled(bool) override {}
    Text input_text() override { return names_a_refused_builtin(input) ? Text() : input; }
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
    void show_message(MessageKind, const Text&, const Text&) override {}
    SaveChoice ask_save_choice(const Text&, const Text&) override { return SaveChoice::dont_save; }
    EditorRun run_text_editor(const std::filesystem::path&, EditorUse) override {
        return {false, 0, U"aucun éditeur pendant le fuzzing"};
    }

    Text input;
    Text line;
};

} // namespace orv::fuzzing
