#pragma once

#include <gmpxx.h>

#include <string>
#include <variant>

#include "base/text.h"

// The values of the formula language and the outcomes every evaluation step returns.
namespace orv {

using BigInt = mpz_class;

struct NoValue {
    bool operator==(const NoValue&) const = default;
};

// The order of the alternatives is relied upon nowhere; use the helpers below.
using Value = std::variant<NoValue, bool, BigInt, double, Text>;

inline bool is_no_value(const Value& v) { return std::holds_alternative<NoValue>(v); }
inline bool is_text(const Value& v) { return std::holds_alternative<Text>(v); }
inline bool is_bool(const Value& v) { return std::holds_alternative<bool>(v); }
inline bool is_whole(const Value& v) { return std::holds_alternative<BigInt>(v); }
inline bool is_fractional(const Value& v) { return std::holds_alternative<double>(v); }
inline bool is_number(const Value& v) { return is_bool(v) || is_whole(v) || is_fractional(v); }
inline bool is_empty_text(const Value& v) {
    auto t = std::get_if<Text>(&v);
    return t && t->empty();
}

// Result of evaluating a text: the position is a code-point index into that text.
struct EvalResult {
    Value value;
    long position = 0;
    bool error = false;
};

// Result of a function call.
struct CallResult {
    Value value;
    bool error = false;
};

} // namespace orv
