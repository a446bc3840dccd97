#pragma once

#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/eval_state.h"
#include "engine/ordered_map.h"
#include "engine/value.h"

// Calls of built-ins and of the user's functions: the cutting of a call's arguments and the table
// every name is looked up in.
namespace orv {

// Cuts the text between a call's brackets at the ";" that stand outside texts and brackets.
// The pieces are trimmed views into `text`. With an index that covers the text, a bracketed
// stretch is stepped over at once.
std::vector<std::u32string_view> split_arguments(std::u32string_view text,
                                                 const BracketIndex* index = nullptr);

CallResult evaluate_function(Context& ctx, const Text& name,
                             const std::vector<std::u32string_view>& args,
                             const FunctionMap& functions, VariableMap& variables);

struct BuiltinCall;
// A built-in receives its argument texts unevaluated (in the call) and evaluates what it needs.
// Families bind their own state part into it when the session assembles the table.
using BuiltinFunction = std::function<CallResult(const BuiltinCall&)>;

// What a family exports for each of its names.
struct BuiltinEntry {
    std::u32string_view name;
    // What the "Fonctions" list shows; empty for a name it does not offer.
    std::u32string_view signature;
    // Empty for a name the language reserves but this version does not provide yet.
    BuiltinFunction run;
};

// The built-ins in the order in which the dispatcher tries them.
class BuiltinTable {
  public:
    BuiltinTable() = default;
    explicit BuiltinTable(std::vector<BuiltinEntry> entries);

    const BuiltinEntry* find(std::u32string_view name) const;
    const std::vector<BuiltinEntry>& entries() const { return entries_; }

  private:
    std::vector<BuiltinEntry> entries_;
    // Every call looks its name up here first, user functions included: the first entry of each
    // name, as the order of the table decides.
    std::unordered_map<std::u32string_view, size_t> first_of_name_;
};

} // namespace orv
