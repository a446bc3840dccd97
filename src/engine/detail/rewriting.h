#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "engine/value.h"

namespace orv {

struct RewriteResult {
    bool ok = true;
    Text text; // the rewritten text, or the error message
    long position = 0;
};

// Decimal commas, percentages, "\" to modulo and "^" to power, outside double-quoted texts.
RewriteResult conversion_expression(std::u32string_view text);

// The four steps applied to one stretch outside quotes, in this order.
Text remplacement_decimale(std::u32string_view stretch);
// Index of the first "%" directly followed by a digit, or -1.
long verif_utilisation_pourcentage(std::u32string_view stretch);
Text conversion_pourcentages(std::u32string_view stretch);
Text remplacement_symboles(std::u32string_view stretch);

// Quote processing of a text sequence.
std::vector<Text> split_expression(std::u32string_view text);
Text process_quotes(std::u32string_view piece);
Text retraitement_guillemets(std::u32string_view text);

// (true, truth value) when the text is a comparison the evaluator decides; otherwise (false, the
// value with its double quotes taken off when it is a quoted text).
std::pair<bool, Value> is_string_operateur_comp_executable(const Value& v);

} // namespace orv
