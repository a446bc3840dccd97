#pragma once

#include <optional>
#include <string>

#include "engine/value.h"

// The text forms of values, in one place for every part of the program.
namespace orv {

// How a value reads whenever it is placed into a text.
Text text_form(const Value& v);
std::string text_form_utf8(const Value& v);

// Shortest decimal that reads back as the same double, laid out as the formula language reads it
// (2.0, 0.1, 1e-05, 1e+16, -0.0, inf, nan).
std::string double_text_form(double d);

// Correctly rounded conversion; nothing when the number is beyond the range of doubles.
std::optional<double> whole_to_double(const BigInt& z);

// A number or a truth value as a double (nothing for texts, no value, or too large a whole).
std::optional<double> number_to_double(const Value& v);

// Six significant digits; nothing when the value does not convert.
std::optional<Text> short_number_form(const Value& v);

// Exact decimal expansion of a double, up to 100 significant digits.
std::string exact_number_form(double d);

} // namespace orv
