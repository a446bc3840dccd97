#pragma once

#include <string>
#include <string_view>

#include "engine/value.h"

namespace orv {

// Whole numbers beyond this size are refused rather than computed: a power such as 10^10^10
// must fail at once instead of exhausting time and memory.
inline constexpr unsigned long max_whole_bits = 1UL << 23;
// Brackets and chained powers nested deeper than this are refused before they exhaust the stack.
inline constexpr int max_arithmetic_nesting = 1000;

// What the arithmetic evaluator gives: a value, or a failure with a short English detail that
// the callers place into their French messages.
struct ArithOutcome {
    bool ok = false;
    Value value;
    std::string detail;
};

// Evaluates a rewritten text (no commas, percentages, "\" or "^" left): numbers, texts in double
// quotes, True, False, None, the arithmetic and comparison operators and brackets.
ArithOutcome evaluate_arithmetic(std::u32string_view text);

} // namespace orv
