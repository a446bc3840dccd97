/*
 * Parses register answers and writes JSON values back as plain text, bracketed literals, delimited
 * fields or an indented JSON document. parse_json refuses excessive nesting, then builds the
 * document through KeepWideWholeNumbers, which stores whole numbers beyond 64 bits as marked
 * strings. The writers for values recognise that mark and print bare digits, so a value must go
 * through json_text_form or json_document_text rather than be read directly as a string.
 * json_text_form and append_literal call each other to handle nested values.
 */
#include "company/detail/json_text_form.h"

#include <cstdio>

#include "engine/text_form.h"

namespace orv {

namespace {

// Whole numbers wider than 64 bits would reach us as doubles, their last digits lost. They are
// kept as their text behind a byte no parsed JSON text can hold (0xFF is never valid UTF-8).
constexpr char wide_mark = '\xFF';

bool is_wide_whole(const std::string& text) { return !text.empty() && text.front() == wide_mark; }

// Call only when is_wide_whole holds: substr(1) throws on an empty text. The view points into the
// text given, which must outlive it.
std::string_view wide_digits(const std::string& text) { return std::string_view(text).substr(1); }

// Accepts digits with an optional leading minus, so "-12" passes while "1.5", "1e5", "-" and the
// empty text do not.
bool whole_literal(const std::string& text) {
    size_t start = !text.empty() && text.front() == '-' ? 1 : 0;
    if (start == text.size()) return false;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// sax_parse is a template on the handler's type, so this number_float hides the base class's
// without being virtual. The other events go to the base class, which builds the document.
class KeepWideWholeNumbers : public nlohmann::detail::json_sax_dom_parser<ordered_json> {
  public:
    // The false turns exceptions off: a syntax error makes sax_parse return false instead of
    // throwing.
    explicit KeepWideWholeNumbers(ordered_json& document) : json_sax_dom_parser(document, false) {}
    bool number_float(double value, const std::string& text) {
        // The parser reports a whole number here when it fits neither 64-bit type, for example
        // 18446744073709551616, one past the unsigned maximum. Real fractions and exponents stay
        // doubles.
        if (!whole_literal(text)) return json_sax_dom_parser::number_float(value, text);
        std::string kept = wide_mark + text;
        // The base class's string handler takes a non-const reference, hence the named local.
        return string(kept);
    }
};

// Appends to one shared string as it recurses: {"k": [1, "a", null]} gives {'k': [1, 'a', None]}.
void append_literal(std::string& out, const ordered_json& value) {
    switch (value.type()) {
    case ordered_json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ", ";
            first = false;
            append_literal(out, item);
        }
        out.push_back(']');
        break;
    }
    case ordered_json::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first) out += ", ";
            first = false;
            out += quoted_literal(key);
            out += ": ";
            append_literal(out, item);
        }
        out.push_back('}');
        break;
    }
    // Strings need their own case because json_text_form returns them without quotes, which is
    // right at the top level but not inside brackets.
    case ordered_json::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        if (is_wide_whole(text))
            out += wide_digits(text);
        else
            out += quoted_literal(text);
        break;
    }
    default:
        out += json_text_form(value);
    }
}

void append_indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 2, ' '); }

std::string leaf_text(const ordered_json& value) {
    // Tested before dump, which would write the marked number as a quoted string with its mark
    // replaced.
    if (value.is_string() && is_wide_whole(value.get_ref<const std::string&>()))
        return std::string(wide_digits(value.get_ref<const std::string&>()));
    // The true asks for ASCII output; the replace handler substitutes invalid UTF-8 instead of
    // throwing.
    return value.dump(-1, ' ', true, ordered_json::error_handler_t::replace);
}

// The layout nlohmann::json gives with an indent of two spaces and ASCII output.
void append_document(std::string& out, const ordered_json& value, int depth) {
    // The library's own dump(2) is not used because it would put wide numbers in quotes. The
    // caller has already written the indent or key, so nothing is indented before the value
    // itself.
    const bool object = value.is_object();
    if (!object && !value.is_array()) {
        out += leaf_text(value);
        return;
    }
    // Empty containers stay on one line; the general path would put a line break between the
    // brackets.
    if (value.empty()) {
        out += object ? "{}" : "[]";
        return;
    }
    out += object ? "{\n" : "[\n";
    // Counts down to leave out the last comma: with two entries, the first leaves 1 and gets ",",
    // the second leaves 0 and gets a line end alone.
    size_t left = value.size();
    for (auto it = value.begin(); it != value.end(); ++it) {
        append_indent(out, depth + 1);
        if (object) {
            // Keys pass through the same function as values, so their quotes and non-ASCII
            // characters are escaped alike.
            out += leaf_text(ordered_json(it.key()));
            out += ": ";
        }
        append_document(out, it.value(), depth + 1);
        out += --left ? ",\n" : "\n";
    }
    append_indent(out, depth);
    out += object ? '}' : ']';
}

} // namespace

std::string quoted_literal(const std::string& text) {
    const bool has_single = text.find('\'') != std::string::npos;
    const bool has_double = text.find('"') != std::string::npos;
    // A text such as it's is wrapped in double quotes without escaping. With both kinds present,
    // single quotes are used and the inner single ones get a backslash.
    const char quote = has_single && !has_double ? '"' : '\'';
    std::string out(1, quote);
    for (char byte : text) {
        // Unsigned, so that the bytes of UTF-8 characters are not negative and mistaken for
        // control characters below; they are copied as they are.
        const auto c = static_cast<unsigned char>(byte);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // The other kind of quote needs no escape and falls through to the plain copy.
            if (c == static_cast<unsigned char>(quote)) {
                out.push_back('\\');
                out.push_back(static_cast<char>(c));
            } else if (c < 0x20 || c == 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
                out += escaped;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back(quote);
    return out;
}

std::string json_text_form(const ordered_json& value) {
    switch (value.type()) {
    case ordered_json::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        return is_wide_whole(text) ? std::string(wide_digits(text)) : text;
    }
    case ordered_json::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    // Parsed non-negative numbers have this type; reading 18446744073709551615 as signed would
    // give -1.
    case ordered_json::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    case ordered_json::value_t::number_float:
        return double_text_form(value.get<double>());
    case ordered_json::value_t::boolean:
        return value.get<bool>() ? "True" : "False";
    case ordered_json::value_t::array:
    case ordered_json::value_t::object: {
        std::string out;
        append_literal(out, value);
        return out;
    }
    default: // null, and what a parse never gives
        return "None";
    }
}

// For example, a;b becomes "a;b" and a"b becomes "a""b". An empty text is returned unquoted.
std::string delimited_field(const std::string& text) {
    if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

namespace {

// Writing a document back walks it recursively; a hostile answer nested a million deep would
// exhaust the stack, so such answers are refused before parsing.
constexpr int max_json_depth = 256;

// Scans the raw text with a counter and no recursion, so depth costs no stack. Brackets inside
// strings are skipped. A depth of 256 passes and 257 is refused; whether brackets match is left to
// the parser.
bool nested_too_deep(std::string_view body) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (char c : body) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_json_depth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

// why may be null and is written only on failure. Text left over after the JSON value also counts
// as invalid.
std::optional<ordered_json> parse_json(std::string_view body, std::string* why) {
    if (nested_too_deep(body)) {
        if (why) *why = "la réponse JSON est imbriquée trop profondément";
        return std::nullopt;
    }
    ordered_json doc;
    // The handler fills doc by reference while sax_parse runs, so doc must be declared first.
    KeepWideWholeNumbers keep(doc);
    if (!ordered_json::sax_parse(body, &keep)) {
        if (why) *why = "la réponse n'est pas un document JSON valide";
        return std::nullopt;
    }
    return doc;
}

} // namespace orv

namespace orv {

// The result has no line end after the last bracket or value.
std::string json_document_text(const ordered_json& document) {
    std::string out;
    append_document(out, document, 0);
    return out;
}

} // namespace orv
