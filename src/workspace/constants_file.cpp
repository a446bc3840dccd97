/*
 * Reads the user's constants-and-functions file to fill the window's two lists, and opens that
 * file for editing. Both lists filter the same cleaned lines: a line with "=" goes to the
 * functions when it also contains "[" and to the constants otherwise. The lists are built from the
 * disk at each call, so they show an edit once they are loaded again.
 */
#include "workspace/constants_file.h"

#include <string>

#include "base/file_io.h"
#include "base/platform_text.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "workspace/loader.h"

namespace orv {

namespace {

// The file's lines, trimmed, without empty lines and comments.
std::vector<Text> definition_lines(const Workspace& ws) {
    std::vector<Text> out;
    auto lines = read_lines(ws.at(constants_file()));
    // A file that cannot be read gives an empty list, so the catalogue and the registers still
    // appear.
    if (!lines) return out;
    for (const std::string& raw : *lines) {
        Text line = trim(from_utf8(raw));
        if (!line.empty() && line[0] != U'\'') out.push_back(std::move(line));
    }
    return out;
}

// "FonctionA[x]=x^2" gives "FonctionA[x]". Callers check for "=" first; without one the whole line
// would come back.
Text head_of(const Text& line) {
    return trim(std::u32string_view(line).substr(0, line.find(U'=')));
}

} // namespace

std::vector<Text> load_functions_from_file(const Workspace& ws,
                                           const std::vector<Text>& catalogue) {
    std::vector<Text> entries;
    for (const Text& line : definition_lines(ws))
        if (contains(line, U'[') && contains(line, U'=')) entries.push_back(head_of(line));
    entries.insert(entries.end(), catalogue.begin(), catalogue.end());
    return entries;
}

std::vector<Text> load_variables_from_file(const Workspace& ws) {
    std::vector<Text> entries;
    for (const Text& line : definition_lines(ws))
        if (contains(line, U'=') && !contains(line, U'[')) entries.push_back(head_of(line));
    // Line n of the memory file is register n: with lines "5", "" and "7" the list gets RM1 and
    // RM3.
    if (auto registers = read_lines(ws.at(memory_file()))) {
        for (size_t n = 0; n < registers->size(); ++n)
            if (!trim(from_utf8((*registers)[n])).empty())
                entries.push_back(U"RM" + from_ascii(std::to_string(n + 1)));
    }
    return entries;
}

void edit_variables(const Workspace& ws, Frontend& frontend) {
    const std::filesystem::path file = ws.at(constants_file());
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        std::string content;
        for (std::u32string_view line : default_constants_lines)
            content += to_utf8(line) + std::string(platform_line_end);
        // If the file cannot be created the editor is not opened.
        if (auto failure = write_file_atomically(file, content)) {
            frontend.show_message(MessageKind::error, U"Erreur",
                                  U"Une erreur s'est produite : " + *failure);
            return;
        }
    }
    // The editor's exit status tells nothing useful; only an editor that never started is said.
    EditorRun run = frontend.run_text_editor(file, EditorUse::plain);
    if (!run.started)
        frontend.show_message(MessageKind::error, U"Erreur",
                              U"Une erreur s'est produite : " + run.failure);
}

} // namespace orv
