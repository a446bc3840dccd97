/*
 * Answers the formula box's questions about a text: how to class its pieces, which names complete
 * a prefix, which brackets pair and where a call's arguments lie. formula_names gathers built-ins,
 * user functions and constants into a FormulaNames, which formula_tokens then consults for each
 * name the lexer finds. The bracket and argument functions need no names and scan the text
 * themselves, call_arguments_at relying on bracket_pair_at for the end of the call. Positions
 * count code points, and spans end just before their end index.
 */
#include "session/formula_language.h"

#include <algorithm>

#include "base/unicode.h"
#include "engine/lexer.h"
#include "session/session.h"
#include "workspace/loader.h"

namespace orv {

namespace {

Text lower(std::u32string_view s) {
    Text out(s);
    for (char32_t& c : out) c = to_lower(c);
    return out;
}

// The head of a function entry, "NOM[a;b]", gives its name; an entry without brackets is its
// own name.
Text head_name(const Text& head) { return head.substr(0, head.find(U'[')); }

// A name takes the colour of what it names; a word the evaluator reads as no name stays unknown.
TokenKind token_kind(std::u32string_view text, const Lexeme& piece, const FormulaNames& names) {
    switch (piece.kind) {
    case LexemeKind::name: {
        // An unlisted name gives an empty optional, which equals none of the kinds and so falls
        // through to unknown_name.
        const auto kind = names.kind_of(Text(text.substr(piece.start, piece.length)));
        if (kind == NameKind::builtin) return TokenKind::builtin;
        if (kind == NameKind::user_function) return TokenKind::user_function;
        if (kind == NameKind::constant) return TokenKind::constant;
        return TokenKind::unknown_name;
    }
    case LexemeKind::word:
        return TokenKind::unknown_name;
    case LexemeKind::number:
        return TokenKind::number;
    case LexemeKind::text:
        return TokenKind::text;
    case LexemeKind::separator:
        return TokenKind::separator;
    case LexemeKind::comment:
        return TokenKind::comment;
    case LexemeKind::bracket:
        return TokenKind::bracket;
    }
    return TokenKind::unknown_name;
}

} // namespace

FormulaNames::FormulaNames(std::vector<FormulaName> entries) {
    for (FormulaName& entry : entries) {
        if (entry.name.empty() || index_.count(entry.name)) continue;
        // The size is read before the push, so it is the index the entry is about to get, and the
        // name is copied before the move empties it. Positions, unlike pointers, stay right when
        // the vector grows or the object is copied.
        index_.emplace(entry.name, entries_.size());
        entries_.push_back(std::move(entry));
    }
}

// The match is exact, capitals included, unlike in starting_with.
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
        // A key shorter than the prefix compares unequal, and an empty prefix matches every key.
        if (key.compare(0, wanted.size(), wanted) == 0) found.emplace_back(std::move(key), &entry);
    }
    // Names that differ only in capitals have equal keys; the stable sort leaves them in the order
    // of entries_.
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
    // A constant TVA worth 20 inserts "TVA" and is described as "TVA = 20". Coming last, it yields
    // to a function of the same name.
    for (const auto& [name, value] : constants)
        entries.push_back({name, NameKind::constant, name, name + U" = " + value});
    return FormulaNames(std::move(entries));
}

// Loads the variables and functions again on each call, so the result is a snapshot that does not
// follow later changes.
FormulaNames formula_names(const Session& session) {
    const LoadedMaps maps =
        load_variables_and_functions(session.files_only(), session.eval.variables_temporaires);
    std::vector<Text> heads;
    for (const auto& [name, function] : maps.functions) {
        Text head = name + U"[";
        // Rebuilds the form head_name expects: parameters a and b give "NOM[a;b]", none gives
        // "NOM[]".
        for (size_t k = 0; k < function.params.size(); ++k)
            head += (k ? U";" : U"") + function.params[k];
        heads.push_back(head + U"]");
    }
    std::vector<std::pair<Text, Text>> constants(maps.variables.begin(), maps.variables.end());
    return formula_names(session.catalogue(), heads, constants);
}

FormulaTokens formula_tokens(std::u32string_view text, const FormulaNames& names, bool in_text) {
    Lexemes lexemes = lex(text, in_text);
    FormulaTokens out;
    // Passed as `in_text` for the next line, this lets a text spanning several lines be lexed line
    // by line.
    out.open_text = lexemes.open_text;
    out.tokens.reserve(lexemes.lexemes.size());
    for (const Lexeme& piece : lexemes.lexemes)
        out.tokens.push_back({piece.start, piece.length, token_kind(text, piece, names)});
    return out;
}

std::optional<BracketPair> bracket_pair_at(std::u32string_view text, size_t cursor) {
    // Which characters stand inside a double-quoted text, as the pre-check pairs quotes.
    std::vector<bool> quoted(text.size(), false);
    // An unclosed quote marks everything after it as quoted, so brackets there are ignored.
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
    // The bracket at the cursor wins over the one before it. In "f[a]" with the cursor at the end,
    // 4, there is nothing at 4 and the "]" at 3 is taken.
    if (!is_live_bracket(at)) {
        if (cursor == 0 || !is_live_bracket(cursor - 1)) return std::nullopt;
        at = cursor - 1;
    }
    const char32_t c = text[at];
    const bool opening = c == U'[' || c == U'(';
    // Only brackets of the same shape are counted, so in "[(]" the "[" pairs with the "]" despite
    // the open "(".
    const char32_t open = c == U'[' || c == U']' ? U'[' : U'(';
    const char32_t close = open == U'[' ? U']' : U')';
    int depth = 0;
    if (opening) {
        // The scan starts on the bracket itself, which brings the depth to 1. In "[a[b]]" from 0
        // it goes to 2 at 2, 1 at 4 and 0 at 5, giving the pair 0 and 5.
        for (size_t i = at; i < text.size(); ++i) {
            if (quoted[i] || text[i] == U'"') continue;
            if (text[i] == open) ++depth;
            if (text[i] == close && --depth == 0) return BracketPair{at, i};
        }
    } else {
        // Testing before decrementing lets the unsigned index reach 0 without wrapping. The
        // opening bracket is again returned as `first`.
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
    // A "[" inside a quoted text has no pair and gives no arguments.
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
        // Both bracket shapes raise the depth, so only this call's own ";" split.
        // "SI[a;ET[b;c];d]" with open at 2 gives 3 to 4, 5 to 12 and 13 to 14.
        if (c == U';' && depth == 0) {
            arguments.push_back({start, i});
            start = i + 1;
        }
    }
    // The last argument has no ";" after it and ends at the closing bracket; "[a;]" therefore
    // gives two, the second empty.
    arguments.push_back({start, pair->second});
    return arguments;
}

size_t name_start_before(std::u32string_view text, size_t cursor) {
    // A cursor past the end is brought back to it, so the result never exceeds the text's length.
    cursor = std::min(cursor, text.size());
    size_t start = cursor;
    while (start > 0 && is_word_char(text[start - 1])) --start;
    // A name begins with a letter: skip digits and underscores at the front ("2TVA" offers TVA).
    while (start < cursor && !is_ascii_letter(text[start])) ++start;
    // In "a+TVA" with the cursor at 5 this is 2. In "12" with the cursor at 2, both digits are
    // skipped and the cursor itself comes back.
    return start;
}

} // namespace orv
