/*
 * Stores, recalls and clears the memory registers, one per line of the file that memory_file
 * names. The value to store comes from the session's result_stored, and each call goes back to the
 * file rather than to a copy in memory. A store passes through memory_lines, then
 * write_memory_lines, and returns the new state only once the write has succeeded. Refusals for a
 * bad number or a missing result are silent, whereas file failures while storing or clearing open
 * an error box.
 */
#include "workspace/registers.h"

#include <string>
#include <vector>

#include "engine/text_form.h"
#include "engine/unicode.h"
#include "workspace/file_io.h"
#include "workspace/loader.h"
#include "workspace/paths.h"
#include "workspace/platform_text.h"

namespace orv {

namespace {

constexpr size_t register_count = 5;

// The memory file's lines as bytes, so that lines the system does not own (6 and after) are
// written back exactly as they were. A missing file has no lines.
std::variant<std::vector<std::string>, Text> memory_lines() {
    // The error code overload keeps a failed existence check from throwing; such a failure counts
    // as a missing file.
    std::error_code ec;
    if (!std::filesystem::exists(memory_file(), ec)) return std::vector<std::string>{};
    auto lines = read_lines(memory_file());
    // A second read, made only to obtain the failure's text, which read_lines does not return.
    if (!lines) return read_whole_file(memory_file()).error;
    return std::move(*lines);
}

std::optional<Text> write_memory_lines(const std::vector<std::string>& lines) {
    std::string content;
    for (const std::string& line : lines) content += line + std::string(platform_line_end);
    return write_file_atomically(memory_file(), content);
}

void report(Frontend& frontend, const Text& failure) {
    frontend.show_message(MessageKind::error, U"Erreur",
                          U"Erreur lors de l'enregistrement des mémoires : " + failure);
}

} // namespace

RegisterStates initialize_memory_buttons() {
    RegisterStates states;
    std::error_code ec;
    // The outcome of this write is ignored: if the file still cannot be read, the default states
    // are returned below.
    if (!std::filesystem::exists(memory_file(), ec)) write_file_atomically(memory_file(), "");
    auto lines = read_lines(memory_file());
    if (!lines) return states;
    for (size_t n = 0; n < register_count && n < lines->size(); ++n) {
        Text text = trim(from_utf8((*lines)[n]));
        if (!text.empty()) states[n] = {true, text};
    }
    return states;
}

std::optional<RegisterState> save_to_memory(const Session& session, Frontend& frontend, int n) {
    if (n < 1 || n > static_cast<int>(register_count)) return std::nullopt;
    if (is_no_value(session.result_stored)) return std::nullopt;
    auto read = memory_lines();
    if (auto failure = std::get_if<Text>(&read)) {
        report(frontend, *failure);
        return std::nullopt;
    }
    auto lines = std::get<std::vector<std::string>>(std::move(read));
    if (lines.size() < register_count) lines.resize(register_count);
    // A register is one line: a text holding line breaks is kept on one line, its breaks becoming
    // spaces, rather than spilling into the next registers.
    Text form = text_form(session.result_stored);
    for (char32_t& c : form)
        if (c == U'\n' || c == U'\r') c = U' ';
    lines[n - 1] = to_utf8(form);
    if (auto failure = write_memory_lines(lines)) {
        report(frontend, *failure);
        return std::nullopt;
    }
    // Carries the text as written, with line breaks already replaced; a later recall also trims
    // it.
    return RegisterState{true, form};
}

std::optional<Text> recall_from_memory(int n) {
    if (n < 1) return std::nullopt;
    auto lines = read_lines(memory_file());
    // Checked before indexing, since a file edited by hand may have fewer lines than there are
    // registers.
    if (!lines || static_cast<size_t>(n) > lines->size()) return std::nullopt;
    Text text = trim(from_utf8((*lines)[n - 1]));
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<RegisterStates> clear_memory(Frontend& frontend) {
    // Five empty strings replace the whole content, whatever number of lines it had.
    if (auto failure = write_memory_lines(std::vector<std::string>(register_count))) {
        report(frontend, *failure);
        return std::nullopt;
    }
    return RegisterStates{};
}

} // namespace orv
