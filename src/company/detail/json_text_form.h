#pragma once

#include <nlohmann/json.hpp>

#include <string>

// How register answers (JSON) become the texts written into record files and file names.

namespace orv {

using ordered_json = nlohmann::ordered_json;

// A text unchanged, a whole number as its digits, a fractional number in the formula language's
// text form (2.0, 1e-05), true/false as "True"/"False", null as "None", and an array or object in
// the bracketed literal form: ['a', 1, None], {'k': 'v'}.
std::string json_text_form(const ordered_json& value);

// A text in the bracketed literal form: single quotes, or double quotes when the text holds a
// single quote and no double quote; backslashes and control characters escaped.
std::string quoted_literal(const std::string& text);

// A field of a ";"-separated line, in double quotes only when it holds ";", a double quote or a
// line end; inner double quotes doubled.
std::string delimited_field(const std::string& text);

// A document written again as JSON: two spaces of indent, keys in their order, every character
// outside ASCII as a \u escape, whole numbers with all their digits.
std::string json_document_text(const ordered_json& document);

// The body parsed as JSON (whole numbers wider than 64 bits keep their digits); nothing when it is
// not valid JSON (what is wrong goes in `why`, in French).
std::optional<ordered_json> parse_json(std::string_view body, std::string* why = nullptr);

} // namespace orv
