#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "engine/eval_state.h"
#include "engine/ordered_map.h"
#include "engine/value.h"

namespace orv {

// Nested evaluations (arguments, user-function formulas, loop formulas) deeper than this end with
// an error message instead of exhausting the stack.
inline constexpr int max_call_depth = 400;

EvalResult evaluate_expression(Context& ctx, std::u32string_view text, VariableMap& variables,
                               const FunctionMap& functions);

// The name that starts at `start`, and the index after it; no name when the first letter is not
// an ASCII letter.
std::pair<std::optional<Text>, size_t> get_name(std::u32string_view text, size_t start);

// After a "§": the index of the next ":", "§", line feed or carriage return.
std::optional<size_t> trouver_prochaine_sequence(std::u32string_view text, size_t index);

// The index of the "]" that closes the "[" at `open`, quoted brackets not counting.
std::optional<size_t> matching_bracket(std::u32string_view text, size_t open);

} // namespace orv
