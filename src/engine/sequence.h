#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/eval_state.h"
#include "engine/ordered_map.h"
#include "engine/value.h"

// The sequence evaluator: scans a formula, replaces constants and calls by the text forms of their
// values, and hands each finished sequence to the arithmetic.
namespace orv {

// Nested evaluations (arguments, user-function formulas, loop formulas) deeper than this end with
// an error message instead of exhausting the stack.
inline constexpr int max_call_depth = 400;
// The stack kept free below the deepest evaluation for the work a built-in does there.
inline constexpr unsigned long evaluation_stack_reserve = 2ul << 20;

// Why an evaluation was refused for depth: the message, and the cause that messages wrapped
// around such a refusal end with.
Text depth_limit_message();
Text depth_limit_cause();

EvalResult evaluate_expression(Context& ctx, std::u32string_view text, VariableMap& variables,
                               const FunctionMap& functions);

// The name that starts at `start`, and the index after it; no name when the first letter is not
// an ASCII letter.
std::pair<std::optional<Text>, size_t> get_name(std::u32string_view text, size_t start);

// After a "§": the index of the next ":", "§", line feed or carriage return.
std::optional<size_t> trouver_prochaine_sequence(std::u32string_view text, size_t index);

// The index of the "]" that closes the "[" at `open`, quoted brackets not counting.
std::optional<size_t> matching_bracket(std::u32string_view text, size_t open);

// Every bracket's match in one text, found in one pass. A stretch of that text that starts
// outside quotes (an argument, a formula) finds its own matches there.
class BracketIndex {
  public:
    explicit BracketIndex(std::u32string_view text);
    bool covers(std::u32string_view stretch) const {
        return stretch.data() >= text_.data() &&
               stretch.data() + stretch.size() <= text_.data() + text_.size();
    }
    // For a stretch it covers: as matching_bracket(stretch, open).
    std::optional<size_t> match(std::u32string_view stretch, size_t open) const;

  private:
    std::u32string_view text_;
    std::vector<uint32_t> close_; // per "[", its "]"; no_match when none
};

// The same as matching_bracket, through the index when it covers the text.
std::optional<size_t> matching_bracket(std::u32string_view text, size_t open,
                                       const BracketIndex* index);

} // namespace orv
