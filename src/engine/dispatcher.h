#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "engine/ordered_map.h"
#include "engine/session.h"
#include "engine/value.h"

namespace orv {

// Cuts the text between a call's brackets at the ";" that stand outside texts and brackets.
std::vector<Text> split_arguments(std::u32string_view text);

CallResult evaluate_function(Context& ctx, const Text& name, const std::vector<Text>& args,
                             const FunctionMap& functions, VariableMap& variables);

// A built-in receives its argument texts unevaluated and evaluates what it needs.
using BuiltinFn = CallResult (*)(Context& ctx, const Text& name, const std::vector<Text>& args,
                                 const FunctionMap& functions, VariableMap& variables);

struct Builtin {
    std::u32string_view name;
    BuiltinFn run;
};

// The built-ins in the order in which the dispatcher tries them.
std::span<const Builtin> builtins();

} // namespace orv
