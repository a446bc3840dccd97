#include <gtest/gtest.h>

#include <string>

#include "base/unicode.h"
#include "engine/lexer.h"
#include "engine/text_form.h"
#include "support/evaluator.h"

using namespace orv;

namespace {

// Each piece as start+length and its kind's letter: n name, w word, N number, t text,
// s separator, c comment, b bracket; "..." when the text is left open.
std::string pieces(std::u32string_view text, bool in_text = false) {
    static constexpr char letters[] = "nwNtscb";
    const Lexemes read = lex(text, in_text);
    std::string out;
    auto put = [&](const std::string& piece) { out += (out.empty() ? "" : " ") + piece; };
    for (const Lexeme& l : read.lexemes)
        put(std::to_string(l.start) + "+" + std::to_string(l.length) +
            letters[static_cast<int>(l.kind)]);
    if (read.open_text) put("...");
    return out;
}

} // namespace

TEST(Lexer, KindsAndOffsetsOfEachPiece) {
    const struct {
        std::u32string_view text;
        bool in_text;
        const char* expected;
    } cases[] = {
        {U"", false, ""},
        {U"ARRONDI[1,5;2]", false, "0+7n 7+1b 8+3N 12+1N 13+1b"},
        {U"1 000,5+x_2", false, "0+1N 2+5N 8+3n"},
        {U"1,+2.5.", false, "0+1N 3+3N"},
        {U"(a)", false, "0+1b 1+1n 2+1b"},
        {U"éte+Tva", false, "0+3w 4+3n"},
        {U"2TVA", false, "0+1N 1+3n"},
        {U"\"a:b§[c\"&2", false, "0+8t 9+1N"},
        {U"1+2§ note: 3", false, "0+1N 2+1N 3+1s 4+5c 9+1s 11+1N"},
        {U"1§a\"b\n2", false, "0+1N 1+1s 2+3c 6+1N"},
        {U"1§ [x:2", false, "0+1N 1+1s 2+3c 5+1s 6+1N"},
        {U"§§", false, "0+1s 1+1s"},
        {U"1§a§2§b", false, "0+1N 1+1s 2+1c 3+1s 4+1N 5+1s 6+1c"},
        {U"1&\"abc", false, "0+1N 2+4t ..."},
        {U"de\"+TVA", true, "0+3t 4+3n"},
        {U"tout", true, "0+4t ..."},
        {U"", true, "..."},
    };
    for (const auto& c : cases) EXPECT_EQ(pieces(c.text, c.in_text), c.expected) << to_utf8(c.text);
}

// What the lexer reads as a comment is what the evaluator skips: quotes and brackets in it open
// nothing, and the evaluation goes on after its end.
TEST(Lexer, TheEvaluatorSkipsWhatTheLexerReadsAsAComment) {
    const struct {
        std::u32string_view text;
        const char* value;
    } cases[] = {
        {U"1§ \"ouvert [ :2", "2"},
        {U"1§ x\n3", "3"},
        {U"1§ x\r4", "4"},
        {U"1§ x§5", "5"},
    };
    for (const auto& c : cases) {
        Evaluator e;
        const EvalResult r = e.eval(c.text);
        ASSERT_FALSE(r.error) << to_utf8(c.text);
        EXPECT_EQ(text_form_utf8(r.value), c.value) << to_utf8(c.text);
        // The comment stops at the character before the last number, whatever ends it.
        const std::vector<Lexeme> read = lex(c.text).lexemes;
        ASSERT_GE(read.size(), 4u) << to_utf8(c.text);
        EXPECT_EQ(read[2].kind, LexemeKind::comment);
        EXPECT_EQ(read[2].start + read[2].length, c.text.size() - 2) << to_utf8(c.text);
        EXPECT_EQ(read.back(), (Lexeme{c.text.size() - 1, 1, LexemeKind::number}));
    }
}
