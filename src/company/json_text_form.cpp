#include "company/json_text_form.h"

#include <cstdio>

#include "engine/text_form.h"

namespace orv {

namespace {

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
    case ordered_json::value_t::string:
        out += quoted_literal(value.get_ref<const std::string&>());
        break;
    default:
        out += json_text_form(value);
    }
}

} // namespace

std::string quoted_literal(const std::string& text) {
    const bool has_single = text.find('\'') != std::string::npos;
    const bool has_double = text.find('"') != std::string::npos;
    const char quote = has_single && !has_double ? '"' : '\'';
    std::string out(1, quote);
    for (char byte : text) {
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
    case ordered_json::value_t::string:
        return value.get_ref<const std::string&>();
    case ordered_json::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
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

std::optional<ordered_json> parse_json(std::string_view body, std::string* why) {
    if (nested_too_deep(body)) {
        if (why) *why = "la réponse JSON est imbriquée trop profondément";
        return std::nullopt;
    }
    ordered_json doc = ordered_json::parse(body, nullptr, false);
    if (doc.is_discarded()) {
        if (why) *why = "la réponse n'est pas un document JSON valide";
        return std::nullopt;
    }
    return doc;
}

} // namespace orv
