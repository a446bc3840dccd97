/*
 * Prepares texts for the window: sorted_for_list orders list entries without regard to case, and
 * reused_formula puts the box's text in parentheses, or gives nothing when it is blank.
 */
#include "ui/window_text.h"

#include <algorithm>

#include "base/unicode.h"

namespace orv {

namespace {

Text lowered(const Text& text) {
    Text out;
    out.reserve(text.size());
    for (char32_t c : text) out.push_back(to_lower(c));
    return out;
}

} // namespace

std::vector<Text> sorted_for_list(std::vector<Text> entries) {
    std::vector<std::pair<Text, Text>> keyed;
    keyed.reserve(entries.size());
    // std::move only casts, so lowered still reads the entry whole before the pair takes it over.
    for (auto& e : entries) keyed.emplace_back(lowered(e), std::move(e));
    // Stable, so entries that differ only in case keep their order: b, A, a becomes A, a, b.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Text> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.push_back(std::move(k.second));
    return out;
}

std::optional<Text> reused_formula(std::u32string_view box_text) {
    Text formula = trim(box_text);
    if (formula.empty()) return std::nullopt;
    return U"(" + formula + U")";
}

} // namespace orv
