#include "session/formula_language.h"

#include <algorithm>

#include "base/unicode.h"
#include "session/session.h"
#include "workspace/loader.h"

namespace orv {

namespace {

constexpr char32_t section_sign = U'\u00A7';

Text lower(std::u32string_view s) {
    Text out(s);
    for (char32_t& c : out) c = to_lower(c);
    return out;
}

bool is_bracket(char32_t c) { return c == U'[' || c == U']' || c == U'(' || c == U')'; }

// The head of a function entry, "NOM[a;b]", gives its name; an entry without brackets is its
// own name.
Text head_name(const Text& head) { return head.substr(0, head.find(U'[')); }

} // namespace

FormulaNames::FormulaNames(std::vector<FormulaName> entries) {
    for (FormulaName& entry : entries) {
        if (entry.name.empty() || index_.count(entry.name)) continue;
        index_.emplace(entry.name, entries_.size());
        entries_.push_back(std::move(entry));
    }
}

std::optional<NameKind> FormulaNames::kind_of(const Text& name) const {
    auto it = index_.find(name);
    if (it == index_.end()) return std::nullopt;
    return entries_[it->second].kind;
}

std::vector<FormulaName> FormulaNames::starting_with(std::u32string_view prefix) const {
    const Text wanted = lower(prefix);
    std::vector<std::pair<Text, const FormulaName*>> found;
    for (const FormulaName& entry : entries_) {
        Text key = lower(entry.name);
        if (key.compare(0, wanted.size(), wanted) == 0) found.emplace_back(std::move(key), &entry);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FormulaName> out;
    out.reserve(found.size());
    for (const auto& [key, entry] : found) out.push_back(*entry);
    return out;
}

FormulaNames formula_names(const std::vector<Text>& catalogue,
                           const std::vector<Text>& user_function_heads,
                           const std::vector<std::pair<Text, Text>>& constants) {
    std::vector<FormulaName> entries;
    // Built-ins first: the dispatcher tries them before the user's functions.
    for (const Text& signature : catalogue)
        entries.push_back({head_name(signature), NameKind::builtin, signature, signature});
    for (const Text& head : user_function_heads)
        entries.push_back({head_name(head), NameKind::user_function, head, head});
    for (const auto& [name, value] : constants)
        entries.push_back({name, NameKind::constant, name, name + U" = " + value});
    return FormulaNames(std::move(entries));
}

FormulaNames formula_names(const Session& session) {
    const LoadedMaps maps =
        load_variables_and_functions(session.files_only(), session.eval.variables_temporaires);
    std::vector<Text> heads;
    for (const auto& [name, function] : maps.functions) {
        Text head = name + U"[";
        for (size_t k = 0; k < function.params.size(); ++k)
            head += (k ? U";" : U"") + function.params[k];
        heads.push_back(head + U"]");
    }
    std::vector<std::pair<Text, Text>> constants(maps.variables.begin(), maps.variables.end());
    return formula_names(session.catalogue(), heads, constants);
}

FormulaTokens formula_tokens(std::u32string_view text, const FormulaNames& names, bool in_text) {
    FormulaTokens out;
    const size_t n = text.size();
    size_t i = 0;
    auto add = [&](size_t start, size_t end, TokenKind kind) {
        if (end > start) out.tokens.push_back({start, end - start, kind});
    };
    if (in_text) {
        size_t close = text.find(U'"');
        if (close == std::u32string_view::npos) {
            add(0, n, TokenKind::text);
            out.open_text = true;
            return out;
        }
        add(0, close + 1, TokenKind::text);
        i = close + 1;
    }
    while (i < n) {
        const char32_t c = text[i];
        if (c == U'"') {
            size_t close = text.find(U'"', i + 1);
            if (close == std::u32string_view::npos) {
                add(i, n, TokenKind::text);
                out.open_text = true;
                return out;
            }
            add(i, close + 1, TokenKind::text);
            i = close + 1;
        } else if (c == section_sign) {
            add(i, i + 1, TokenKind::separator);
            // The comment runs to the next ":", "§" or line end, quotes or not, as the
            // evaluator skips it.
            size_t end = i + 1;
            while (end < n && text[end] != U':' && text[end] != section_sign &&
                   text[end] != U'\n' && text[end] != U'\r')
                ++end;
            add(i + 1, end, TokenKind::comment);
            i = end;
        } else if (c == U':') {
            add(i, i + 1, TokenKind::separator);
            ++i;
        } else if (is_bracket(c)) {
            add(i, i + 1, TokenKind::bracket);
            ++i;
        } else if (is_ascii_letter(c)) {
            size_t end = i + 1;
            while (end < n && is_word_char(text[end])) ++end;
            const auto kind = names.kind_of(Text(text.substr(i, end - i)));
            TokenKind token = TokenKind::unknown_name;
            if (kind == NameKind::builtin) token = TokenKind::builtin;
            if (kind == NameKind::user_function) token = TokenKind::user_function;
            if (kind == NameKind::constant) token = TokenKind::constant;
            add(i, end, token);
            i = end;
        } else if (is_digit(c)) {
            // A decimal comma or point belongs to the number when a digit follows it: "1,5"
            // is one number, the ";" and "," between arguments are not.
            size_t end = i + 1;
            while (end < n && (is_digit(text[end]) || ((text[end] == U',' || text[end] == U'.') &&
                                                       end + 1 < n && is_digit(text[end + 1]))))
                ++end;
            add(i, end, TokenKind::number);
            i = end;
        } else if (is_letter(c)) {
            // A name must begin with a letter of the Latin alphabet: the rest of this word is
            // no name the evaluator would read.
            size_t end = i + 1;
            while (end < n && is_word_char(text[end])) ++end;
            add(i, end, TokenKind::unknown_name);
            i = end;
        } else {
            ++i;
        }
    }
    return out;
}

std::optional<BracketPair> bracket_pair_at(std::u32string_view text, size_t cursor) {
    // Which characters stand inside a double-quoted text, as the pre-check pairs quotes.
    std::vector<bool> quoted(text.size(), false);
    bool inside = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'"') {
            inside = !inside;
            continue;
        }
        quoted[i] = inside;
    }
    auto is_live_bracket = [&](size_t at) {
        return at < text.size() && is_bracket(text[at]) && !quoted[at];
    };
    size_t at = cursor;
    if (!is_live_bracket(at)) {
        if (cursor == 0 || !is_live_bracket(cursor - 1)) return std::nullopt;
        at = cursor - 1;
    }
    const char32_t c = text[at];
    const bool opening = c == U'[' || c == U'(';
    const char32_t open = c == U'[' || c == U']' ? U'[' : U'(';
    const char32_t close = open == U'[' ? U']' : U')';
    int depth = 0;
    if (opening) {
        for (size_t i = at; i < text.size(); ++i) {
            if (quoted[i] || text[i] == U'"') continue;
            if (text[i] == open) ++depth;
            if (text[i] == close && --depth == 0) return BracketPair{at, i};
        }
    } else {
        for (size_t i = at + 1; i-- > 0;) {
            if (quoted[i] || text[i] == U'"') continue;
            if (text[i] == close) ++depth;
            if (text[i] == open && --depth == 0) return BracketPair{i, at};
        }
    }
    return std::nullopt;
}

std::vector<ArgumentSpan> call_arguments_at(std::u32string_view text, size_t open) {
    if (open >= text.size() || text[open] != U'[') return {};
    const auto pair = bracket_pair_at(text, open);
    if (!pair || pair->first != open) return {};
    std::vector<ArgumentSpan> arguments;
    size_t start = open + 1;
    int depth = 0;
    bool quoted = false;
    for (size_t i = open + 1; i < pair->second; ++i) {
        const char32_t c = text[i];
        if (c == U'"') quoted = !quoted;
        if (quoted) continue;
        if (c == U'[' || c == U'(') ++depth;
        if (c == U']' || c == U')') --depth;
        if (c == U';' && depth == 0) {
            arguments.push_back({start, i});
            start = i + 1;
        }
    }
    arguments.push_back({start, pair->second});
    return arguments;
}

size_t name_start_before(std::u32string_view text, size_t cursor) {
    cursor = std::min(cursor, text.size());
    size_t start = cursor;
    while (start > 0 && is_word_char(text[start - 1])) --start;
    // A name begins with a letter: skip digits and underscores at the front ("2TVA" offers TVA).
    while (start < cursor && !is_ascii_letter(text[start])) ++start;
    return start;
}

} // namespace orv
