#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "base/unicode.h"
#include "engine/text_form.h"

namespace orv {

// A table of expressions and what each gives: the text form of its value, or the message when it
// fails. `t` is anything that evaluates a text to an EvalResult.
struct ResultRow {
    const char32_t* text;
    const char* expected;
    bool error = false;
};

template <class Evaluating> void expect_rows(Evaluating& t, std::initializer_list<ResultRow> rows) {
    for (const ResultRow& row : rows) {
        EvalResult r = t.eval(row.text);
        EXPECT_EQ(r.error, row.error) << to_utf8(row.text) << " -> " << text_form_utf8(r.value);
        EXPECT_EQ(text_form_utf8(r.value), row.expected) << to_utf8(row.text);
    }
}

} // namespace orv
