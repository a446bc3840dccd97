/*
 * Builds the tables of variables and functions an evaluation works with, from the constants file,
 * the memory file, the built-in functions and the temporary variables. Both files go through
 * read_lines, and one that cannot be read simply adds nothing. The order of the steps decides
 * which definition wins when a name occurs twice, so it must be kept.
 */
#include "workspace/loader.h"

#include "base/file_io.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "engine/engine_builtins.h"

namespace orv {

std::optional<std::vector<std::string>> read_lines(const std::filesystem::path& path) {
    FileContent content = read_whole_file(path);
    if (!content.ok) return std::nullopt;
    const std::string& text = content.bytes;
    // Files edited by hand on any system: CR LF, LF and a lone CR all end a line.
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            // Steps over the LF of a CR LF pair, which would otherwise add an empty line and shift
            // the register numbers taken from line positions.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    // Keeps a last line that has no line end; "a\n" still gives one line, not two.
    if (!line.empty()) lines.push_back(std::move(line));
    if (!lines.empty() && lines.front().starts_with("\xEF\xBB\xBF")) lines.front().erase(0, 3);
    return lines;
}

namespace {

void read_definitions(const Workspace& ws, LoadedMaps& maps) {
    auto lines = read_lines(ws.at(constants_file()));
    if (!lines) return;
    for (const std::string& raw : *lines) {
        Text line = trim(from_utf8(raw));
        if (line.empty() || line[0] == U'\'') continue;
        size_t eq = line.find(U'=');
        if (eq == Text::npos) continue;
        Text head = trim(std::u32string_view(line).substr(0, eq));
        // Cut at the first "=", so later ones stay in the body. Decimal commas become points:
        // "3,14" is stored as "3.14".
        Text body = replace_all(trim(std::u32string_view(line).substr(eq + 1)), U",", U".");
        // Tested on the whole line, so brackets in the body alone also make a function, one
        // without parameters.
        bool is_function = contains(line, U'[') && contains(line, U']');
        if (!is_function) {
            maps.variables.set(head, body);
            continue;
        }
        size_t open = head.find(U'[');
        size_t close = open == Text::npos ? Text::npos : head.find(U']', open);
        UserFunction f;
        f.formula = body;
        Text name = trim(std::u32string_view(head).substr(0, open));
        if (open != Text::npos) {
            // A "[" and a "]" that stand only in the body leave a head without brackets.
            std::u32string_view inner = std::u32string_view(head).substr(
                open + 1, (close == Text::npos ? head.size() : close) - open - 1);
            size_t start = 0;
            while (true) {
                // With "f[x; y]=x+y", inner is "x; y" and the parameters are "x" and "y". Empty
                // brackets give one parameter with an empty name.
                size_t semi = inner.find(U';', start);
                f.params.push_back(trim(inner.substr(start, semi - start)));
                if (semi == std::u32string_view::npos) break;
                start = semi + 1;
            }
        }
        maps.functions.set(name, std::move(f));
    }
}

void read_registers(const Workspace& ws, LoadedMaps& maps) {
    auto lines = read_lines(ws.at(memory_file()));
    if (!lines) return;
    // The line's position is the register's number: the third line becomes RM3 even when the first
    // two are blank. Lines past the fifth are named the same way.
    for (size_t n = 0; n < lines->size(); ++n) {
        Text value = trim(from_utf8((*lines)[n]));
        if (value.empty()) continue;
        maps.variables.set(U"RM" + from_ascii(std::to_string(n + 1)),
                           replace_all(value, U",", U"."));
    }
}

} // namespace

LoadedMaps load_variables_and_functions(const Workspace& ws,
                                        const VariableTexts& variables_temporaires) {
    LoadedMaps maps;
    read_definitions(ws, maps);
    read_registers(ws, maps);
    // Comes after the file is read, so that a user's function of the same name is kept.
    for (const auto& [name, f] : fonctions_de_base2())
        if (!maps.functions.contains(name)) maps.functions.set(name, f);
    for (const auto& [name, value] : variables_temporaires) maps.variables.set(name, value);
    return maps;
}

} // namespace orv
