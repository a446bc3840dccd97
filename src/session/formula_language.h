#pragma once

#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/value.h"

// What the formula box knows of the language: the class of each piece of a formula, the names
// that can be called or read with a word on each, and the bracket that pairs with another. The
// window colours and completes from this; nothing here depends on the toolkit.

namespace orv {

class Session;

enum class NameKind { builtin, user_function, constant };

struct FormulaName {
    Text name;
    NameKind kind = NameKind::builtin;
    // What choosing the name inserts, as the lists "Fonctions" and "Constantes" do: a function
    // with its bracketed parameter names, a constant by its name.
    Text insertion;
    // The line shown beside it: the catalogue signature, the user function's head, or the
    // constant with its value.
    Text description;
};

class FormulaNames {
  public:
    FormulaNames() = default;
    // A name met twice keeps its first entry: the user's functions are listed before the
    // built-ins they may not redefine.
    explicit FormulaNames(std::vector<FormulaName> entries);

    const std::vector<FormulaName>& entries() const { return entries_; }
    std::optional<NameKind> kind_of(const Text& name) const;
    // The names that begin with `prefix`, capitals and small letters alike, in alphabetical
    // order of their lower-cased names; every name for an empty prefix.
    std::vector<FormulaName> starting_with(std::u32string_view prefix) const;

  private:
    std::vector<FormulaName> entries_;
    std::unordered_map<Text, size_t> index_;
};

// Built-ins from the catalogue, then the user's functions and constants (registers and
// temporary variables included) from the data folder as it is now.
FormulaNames formula_names(const Session& session);
// The same from the lists' own texts: catalogue signatures and user function heads
// ("NOM[a;b]"), and constants with their value texts.
FormulaNames formula_names(const std::vector<Text>& catalogue,
                           const std::vector<Text>& user_function_heads,
                           const std::vector<std::pair<Text, Text>>& constants);

enum class TokenKind {
    builtin,
    user_function,
    constant,
    unknown_name,
    number,
    text,
    separator, // ":" and "§"
    comment,   // after "§", up to the next ":", "§" or line end
    bracket,   // [ ] ( )
};

struct FormulaToken {
    size_t start = 0; // code points
    size_t length = 0;
    TokenKind kind = TokenKind::number;
};

struct FormulaTokens {
    std::vector<FormulaToken> tokens;
    // The text ends inside a double-quoted text, which goes on at the next line.
    bool open_text = false;
};

// The pieces of a formula or of one of its lines, left to right; blanks and operators belong to
// no piece. `in_text` when the line starts inside a text opened on an earlier line.
FormulaTokens formula_tokens(std::u32string_view text, const FormulaNames& names,
                             bool in_text = false);

// The bracket at the cursor, or else the one just before it, with the bracket that pairs with
// it; brackets inside double-quoted texts do not count. Nothing when neither is a bracket or
// the pair is missing.
struct BracketPair {
    size_t first = 0;
    size_t second = 0;
};
std::optional<BracketPair> bracket_pair_at(std::u32string_view text, size_t cursor);

// The arguments of the call whose "[" stands at `open`: for each, where it starts and ends, split
// at the ";" that belong to this call (not those inside nested brackets or quoted texts). Nothing
// when `open` is no "[" or it is never closed; one empty argument for "[]".
struct ArgumentSpan {
    size_t start = 0;
    size_t end = 0;
};
std::vector<ArgumentSpan> call_arguments_at(std::u32string_view text, size_t open);

// The start of the name that ends at the cursor (letters, digits and "_" beginning with a
// letter), or the cursor itself when none does.
size_t name_start_before(std::u32string_view text, size_t cursor);

} // namespace orv
