#include "workspace/constants_file.h"

#include <string>

#include "engine/catalogue.h"
#include "engine/unicode.h"
#include "workspace/file_io.h"
#include "workspace/loader.h"
#include "workspace/paths.h"
#include "workspace/platform_text.h"

namespace orv {

namespace {

// The file's lines, trimmed, without empty lines and comments.
std::vector<Text> definition_lines() {
    std::vector<Text> out;
    auto lines = read_lines(constants_file());
    if (!lines) return out;
    for (const std::string& raw : *lines) {
        Text line = trim(from_utf8(raw));
        if (!line.empty() && line[0] != U'\'') out.push_back(std::move(line));
    }
    return out;
}

Text head_of(const Text& line) {
    return trim(std::u32string_view(line).substr(0, line.find(U'=')));
}

} // namespace

std::vector<Text> load_functions_from_file() {
    std::vector<Text> entries;
    for (const Text& line : definition_lines())
        if (contains(line, U'[') && contains(line, U'=')) entries.push_back(head_of(line));
    for (std::u32string_view signature : fonctions_de_base()) entries.emplace_back(signature);
    return entries;
}

std::vector<Text> load_variables_from_file() {
    std::vector<Text> entries;
    for (const Text& line : definition_lines())
        if (contains(line, U'=') && !contains(line, U'[')) entries.push_back(head_of(line));
    if (auto registers = read_lines(memory_file())) {
        for (size_t n = 0; n < registers->size(); ++n)
            if (!trim(from_utf8((*registers)[n])).empty())
                entries.push_back(U"RM" + from_ascii(std::to_string(n + 1)));
    }
    return entries;
}

void edit_variables(Frontend& frontend) {
    std::error_code ec;
    if (!std::filesystem::exists(constants_file(), ec)) {
        std::string content;
        for (std::u32string_view line : default_constants_lines)
            content += to_utf8(line) + std::string(platform_line_end);
        if (auto failure = write_file_atomically(constants_file(), content)) {
            frontend.show_message(MessageKind::error, U"Erreur",
                                  U"Une erreur s'est produite : " + *failure);
            return;
        }
    }
    // The editor's exit status tells nothing useful; only an editor that never started is said.
    EditorRun run = frontend.run_text_editor(constants_file(), EditorUse::plain);
    if (!run.started)
        frontend.show_message(MessageKind::error, U"Erreur",
                              U"Une erreur s'est produite : " + run.failure);
}

} // namespace orv
