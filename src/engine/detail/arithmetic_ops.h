#pragma once

#include "engine/detail/arithmetic.h"

// The operations of the arithmetic evaluator, kept apart from its reading of the text.

namespace orv {

enum class ArithOp {
    add,
    subtract,
    multiply,
    divide,
    floor_divide,
    modulo,
    power,
    shift_left,
    shift_right,
    less,
    greater,
    less_equal,
    greater_equal,
    equal,
    not_equal,
};

inline bool is_comparison(ArithOp op) { return op >= ArithOp::less; }

// Binary operators; a comparison gives a truth value.
ArithOutcome apply_operator(ArithOp op, const Value& a, const Value& b);

// The signs in front of an operand: a truth value becomes a whole number even under "+".
ArithOutcome apply_sign(bool negate, const Value& a);

// A whole number as a result, or the failure for one beyond max_whole_bits.
ArithOutcome whole_result(BigInt z);
std::string whole_too_large_detail();

} // namespace orv
