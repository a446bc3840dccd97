/*
 * Turns the notation users type into text that the arithmetic evaluator reads, leaving quoted
 * texts untouched. conversion_expression drives the first half: outside quotes it writes decimal
 * commas as points, refuses a digit right after "%", turns percentages into plain numbers and then
 * swaps the operator symbols, in that order. The second half serves rewritten texts that still
 * hold quotes: retraitement_guillemets tidies the operands around comparison operators, and
 * is_string_operateur_comp_executable then tries the result as a comparison. Each function works
 * only on its arguments and keeps no state between calls.
 */
#include "engine/detail/rewriting.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/unicode.h"
#include "engine/detail/arithmetic.h"
#include "engine/text_form.h"

namespace orv {

Text remplacement_decimale(std::u32string_view s) {
    Text out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        // A comma counts as decimal only between two digits, and the three characters are consumed
        // together, so the second digit cannot start another match: "1,2,3" becomes "1.2,3", while
        // "12,5" becomes "12.5".
        if (i + 2 < s.size() && is_decimal(s[i]) && s[i + 1] == U',' && is_decimal(s[i + 2])) {
            out.push_back(s[i]);
            out.push_back(U'.');
            out.push_back(s[i + 2]);
            i += 3;
        } else {
            out.push_back(s[i++]);
        }
    }
    return out;
}

// Returns the index of the first "%" directly followed by a digit, or -1. Without this check
// "50%3" would come out of conversion_pourcentages as "0.53", the two numbers run together.
long verif_utilisation_pourcentage(std::u32string_view s) {
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == U'%' && is_decimal(s[i + 1])) return static_cast<long>(i);
    return -1;
}

namespace {

size_t digit_run_end(std::u32string_view s, size_t i) {
    while (i < s.size() && is_decimal(s[i])) ++i;
    return i;
}

} // namespace

// Replaces each number followed by "%" with its hundredth: "50%" gives "0.5". A "%" with no number
// just before it is copied as it stands.
Text conversion_pourcentages(std::u32string_view s) {
    Text out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        if (!is_decimal(s[i])) {
            out.push_back(s[i++]);
            continue;
        }
        // A run of digits, optionally a point or comma and more digits, then "%".
        size_t j = digit_run_end(s, i);
        // Index of the "%" that closes the number, or npos when the digits are not a percentage.
        size_t end = std::u32string_view::npos;
        if (j < s.size() && s[j] == U'%') {
            end = j;
        } else if (j + 1 < s.size() && (s[j] == U'.' || s[j] == U',') && is_decimal(s[j + 1])) {
            size_t k = digit_run_end(s, j + 1);
            if (k < s.size() && s[k] == U'%') end = k;
        }
        if (end == std::u32string_view::npos) {
            // Every start inside this run of digits ends at the same place and fails alike.
            out.append(s.substr(i, j - i));
            i = j;
            continue;
        }
        // Rebuilt in ASCII digits with a point, the form strtod reads, whichever digit characters
        // is_decimal accepts and whichever separator was typed.
        std::string number;
        for (size_t p = i; p < end; ++p)
            number.push_back(is_decimal(s[p]) ? static_cast<char>('0' + decimal_value(s[p])) : '.');
        // For "12,5%" this is 12.5 / 100, written "0.125"; resuming at end + 1 then drops the "%".
        double value = std::strtod(number.c_str(), nullptr) / 100.0;
        out += from_ascii(double_text_form(value));
        i = end + 1;
    }
    return out;
}

namespace {

// One character as remplacement_symboles writes it: "\\" becomes "%", "^" becomes "**".
void append_symbol(char32_t c, Text& out) {
    if (c == U'\\')
        out.push_back(U'%');
    else if (c == U'^')
        out += U"**";
    else
        out.push_back(c);
}

// remplacement_symboles(remplacement_decimale(s)) appended to out, for a text holding no "%".
void decimal_points_and_symbols(std::u32string_view s, Text& out) {
    size_t i = 0;
    while (i < s.size()) {
        const char32_t c = s[i];
        // Must match exactly what remplacement_decimale matches, including the step of three, or a
        // text would be rewritten differently depending on whether it holds a "%".
        if (i + 2 < s.size() && is_decimal(c) && s[i + 1] == U',' && is_decimal(s[i + 2])) {
            out.push_back(c);
            out.push_back(U'.');
            out.push_back(s[i + 2]);
            i += 3;
            continue;
        }
        append_symbol(c, out);
        ++i;
    }
}

} // namespace

Text remplacement_symboles(std::u32string_view s) {
    Text out;
    out.reserve(s.size());
    for (char32_t c : s) append_symbol(c, out);
    return out;
}

RewriteResult conversion_expression(std::u32string_view text) {
    RewriteResult result;
    // Most resolved texts hold nothing that any rewriting below would touch.
    if (std::none_of(text.begin(), text.end(), [](char32_t c) {
            return c == U'"' || c == U',' || c == U'%' || c == U'\\' || c == U'^';
        })) {
        result.text = text;
        return result;
    }
    result.text.reserve(text.size() + 8);
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == U'"') {
            // A quoted text is copied with both its quotes; if the closing one is absent,
            // everything to the end counts as quoted.
            size_t close = text.find(U'"', i + 1);
            size_t end = close == std::u32string_view::npos ? text.size() : close + 1;
            result.text.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        size_t next = text.find(U'"', i);
        if (next == std::u32string_view::npos) next = text.size();
        const std::u32string_view raw = text.substr(i, next - i);
        // With no "%" the digit check cannot fail and conversion_pourcentages would copy the text
        // unchanged, so both can be left out.
        if (raw.find(U'%') == std::u32string_view::npos) {
            // Without "%", the three rewritings below come down to one pass.
            decimal_points_and_symbols(raw, result.text);
            i = next;
            continue;
        }
        Text stretch = remplacement_decimale(raw);
        long pct = verif_utilisation_pourcentage(stretch);
        if (pct >= 0) {
            result.ok = false;
            // The assignment discards what was already rewritten, so a failed result holds the
            // message alone, ending with the "%" and the digit after it.
            result.text = U"Erreur : Un chiffre ne peut pas suivre immédiatement le signe % : " +
                          stretch.substr(static_cast<size_t>(pct), 2);
            result.position = pct;
            return result;
        }
        // Symbols come last because they turn "\" into "%": done earlier, "7\2" would become "7%2"
        // and be taken for a misplaced percent sign.
        result.text += remplacement_symboles(conversion_pourcentages(stretch));
        i = next;
    }
    return result;
}

// Cuts the text at comparison operators outside quotes and returns trimmed operands with the
// operators between them, so "a <= b" gives "a", "<=", "b". The last operand is added even when
// empty, so the list has at least one entry.
std::vector<Text> split_expression(std::u32string_view text) {
    // The first match wins, so the two-character operators must stay ahead; otherwise "<=" would
    // be cut into "<" and "=".
    static const std::u32string_view operators[] = {U"<=", U">=", U"==", U"<", U">", U"="};
    std::vector<Text> entries;
    bool inside = false;
    size_t piece_start = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == U'"') {
            inside = !inside;
            ++i;
            continue;
        }
        if (!inside) {
            bool matched = false;
            for (auto op : operators) {
                if (text.substr(i, op.size()) == op) {
                    entries.push_back(trim(text.substr(piece_start, i - piece_start)));
                    entries.emplace_back(op);
                    i += op.size();
                    piece_start = i;
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        ++i;
    }
    entries.push_back(trim(text.substr(piece_start)));
    return entries;
}

// Drops the inner quotes and puts one pair around the whole piece.
Text process_quotes(std::u32string_view piece) { return U"\"" + remove_char(piece, U'"') + U"\""; }

// An operand with a quote anywhere in it becomes a single quoted text, the others are left as they
// are, and spaces around operators vanish: "x" y = 3 becomes "x y"=3.
Text retraitement_guillemets(std::u32string_view text) {
    Text out;
    for (const Text& entry : split_expression(text)) {
        bool is_operator = entry == U"<=" || entry == U">=" || entry == U"==" || entry == U"<" ||
                           entry == U">" || entry == U"=";
        if (!is_operator && contains(entry, U'"'))
            out += process_quotes(entry);
        else
            out += entry;
    }
    return out;
}

// The flag is true only when the text evaluates to a truth value. A value that is not text, or
// text without quotes, comes back unchanged; anything else, even a successful result of another
// kind, comes back as the original text without its quotes.
std::pair<bool, Value> is_string_operateur_comp_executable(const Value& v) {
    const Text* t = std::get_if<Text>(&v);
    if (!t || !contains(*t, U'"')) return {false, v};
    ArithOutcome outcome = evaluate_arithmetic(*t);
    if (outcome.ok && is_bool(outcome.value)) return {true, outcome.value};
    return {false, remove_char(*t, U'"')};
}

} // namespace orv
