/*
 * Keeps the memory registers in a text file where line n holds register n. Nothing is cached: each
 * operation reads or rewrites the file, and the returned states are what the window displays.
 * Storing reads all the lines, changes one and writes the whole file back, while recalling only
 * reads. Failures to store or clear are shown through report; failures to read at start-up or on
 * recall just look like empty registers.
 */
#include "workspace/memory_registers.h"

#include <string>
#include <vector>

#include "base/file_io.h"
#include "base/platform_text.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "engine/text_form.h"
#include "workspace/loader.h"

namespace orv {

namespace {

// Must not exceed the size of RegisterStates, which initialize_memory_buttons indexes up to this
// count.
constexpr size_t register_count = 5;

// The memory file's lines as bytes, so that lines the system does not own (6 and after) are
// written back exactly as they were. A missing file has no lines.
std::variant<std::vector<std::string>, Text> memory_lines(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::vector<std::string>{};
    auto lines = read_lines(file);
    // read_lines gives no reason for its failure, so the file is read again to get the error's
    // description.
    if (!lines) return read_whole_file(file).error;
    return std::move(*lines);
}

std::optional<Text> write_memory_lines(const std::filesystem::path& file,
                                       const std::vector<std::string>& lines) {
    std::string content;
    // The last line gets a line end too, so five empty lines are written as five line ends and
    // read back as five lines.
    for (const std::string& line : lines) content += line + std::string(platform_line_end);
    return write_file_atomically(file, content);
}

void report(Frontend& frontend, const Text& failure) {
    frontend.show_message(MessageKind::error, U"Erreur",
                          U"Erreur lors de l'enregistrement des mémoires : " + failure);
}

} // namespace

RegisterStates initialize_memory_buttons(const Workspace& ws) {
    const std::filesystem::path file = ws.at(memory_file());
    RegisterStates states;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) write_file_atomically(file, "");
    auto lines = read_lines(file);
    if (!lines) return states;
    // Stops at the shorter of the two counts; registers without a line keep the disabled "(Vide)"
    // state.
    for (size_t n = 0; n < register_count && n < lines->size(); ++n) {
        Text text = trim(from_utf8((*lines)[n]));
        if (!text.empty()) states[n] = {true, text};
    }
    return states;
}

std::optional<RegisterState> save_to_memory(const Workspace& ws, const Value& result_stored,
                                            Frontend& frontend, int n) {
    if (n < 1 || n > static_cast<int>(register_count)) return std::nullopt;
    if (is_no_value(result_stored)) return std::nullopt;
    const std::filesystem::path file = ws.at(memory_file());
    auto read = memory_lines(file);
    if (auto failure = std::get_if<Text>(&read)) {
        report(frontend, *failure);
        return std::nullopt;
    }
    auto lines = std::get<std::vector<std::string>>(std::move(read));
    // Only ever lengthens: two lines become five so that the index below is valid, while eight
    // lines stay eight.
    if (lines.size() < register_count) lines.resize(register_count);
    // A register is one line: a text holding line breaks is kept on one line, its breaks becoming
    // spaces, rather than spilling into the next registers.
    Text form = text_form(result_stored);
    // Each break character becomes its own space, so a CR LF leaves two.
    for (char32_t& c : form)
        if (c == U'\n' || c == U'\r') c = U' ';
    lines[static_cast<size_t>(n - 1)] = to_utf8(form);
    if (auto failure = write_memory_lines(file, lines)) {
        report(frontend, *failure);
        return std::nullopt;
    }
    return RegisterState{true, form};
}

std::optional<Text> recall_from_memory(const Workspace& ws, int n) {
    if (n < 1) return std::nullopt;
    auto lines = read_lines(ws.at(memory_file()));
    // Bounded by the file's length, not by register_count: 6 gives the sixth line when there is
    // one.
    if (!lines || static_cast<size_t>(n) > lines->size()) return std::nullopt;
    Text text = trim(from_utf8((*lines)[static_cast<size_t>(n - 1)]));
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<RegisterStates> clear_memory(const Workspace& ws, Frontend& frontend) {
    // The old content is not read first, so lines after the fifth are dropped as well.
    if (auto failure =
            write_memory_lines(ws.at(memory_file()), std::vector<std::string>(register_count))) {
        report(frontend, *failure);
        return std::nullopt;
    }
    return RegisterStates{};
}

} // namespace orv
