/*
 * Tables of expression texts are fed to three functions that work on text alone, with no evaluator
 * or session. One converts the notation, one cuts a text around its comparison signs, and one
 * merges quoted pieces. In each, what stands between quotes must not be taken for an operator.
 */
#include <gtest/gtest.h>

#include "base/unicode.h"
#include "engine/detail/rewriting.h"
#include "engine/text_form.h"

using namespace orv;

// Only a number directly before % is divided by 100, so (10+10)%(3) stays as it is. The number is
// the longest one ending there: in 1.2.3% it is 2.3, which gives 1. followed by 0.023.
TEST(Rewriting, ConversionExpression) {
    const struct {
        const char32_t* in;
        const char32_t* out;
    } cases[] = {
        {U"1,2,3", U"1.2,3"},
        {U"50%*2", U"0.5*2"},
        {U"12.5%", U"0.125"},
        {U"12,5%", U"0.125"},
        {U"0.001%", U"1e-05"},
        {U"7%-3", U"0.07-3"},
        {U"(10+10)%(3)", U"(10+10)%(3)"},
        {U"10\\3", U"10%3"},
        {U"2^3^2", U"2**3**2"},
        {U"1.2.3%", U"1.0.023"},
        {U"\"a,b 5% x^2\"+1,5", U"\"a,b 5% x^2\"+1.5"},
        {U"\"open 5%", U"\"open 5%"},
        {U"\u0661\u0662%", U"0.12"}, // digits of another script
        {U"", U""},
    };
    for (const auto& c : cases) {
        RewriteResult r = conversion_expression(c.in);
        EXPECT_TRUE(r.ok) << to_utf8(c.in);
        EXPECT_EQ(to_utf8(r.text), to_utf8(c.out)) << to_utf8(c.in);
    }
}

TEST(Rewriting, DigitAfterPercentFailsAtItsIndexInItsStretch) {
    const struct {
        const char32_t* in;
        const char32_t* shown;
        long position;
    } cases[] = {
        {U"10%3", U"%3", 2},
        {U"(10+10)%2", U"%2", 7},
        // Counted from the start of the stretch after the quoted text, not of the whole text.
        {U"\"ab\"+10%5", U"%5", 3},
    };
    for (const auto& c : cases) {
        RewriteResult r = conversion_expression(c.in);
        ASSERT_FALSE(r.ok) << to_utf8(c.in);
        EXPECT_EQ(r.text,
                  Text(U"Erreur : Un chiffre ne peut pas suivre immédiatement le signe % : ") +
                      c.shown);
        EXPECT_EQ(r.position, c.position) << to_utf8(c.in);
    }
}

TEST(Rewriting, SplitExpression) {
    using V = std::vector<Text>;
    EXPECT_EQ(split_expression(U"\"a\" == \"b\""), (V{U"\"a\"", U"==", U"\"b\""}));
    // =< is no sign of its own: it is cut as two, with an empty operand between them, so operands
    // and signs still alternate.
    EXPECT_EQ(split_expression(U"1=<2"), (V{U"1", U"=", U"", U"<", U"2"}));
    EXPECT_EQ(split_expression(U"a===b"), (V{U"a", U"==", U"", U"=", U"b"}));
    EXPECT_EQ(split_expression(U"\"x<y\"<=3"), (V{U"\"x<y\"", U"<=", U"3"}));
}

// A text absorbs what is joined to it, but the operands of a comparison keep their own quotes.
TEST(Rewriting, QuoteProcessing) {
    const struct {
        const char32_t* in;
        const char32_t* out;
    } cases[] = {
        {U"\"abc\"+\"xyz\"", U"\"abc+xyz\""},       {U"\"Total : \"12", U"\"Total : 12\""},
        {U"\"abc\"==\"abc\"", U"\"abc\"==\"abc\""}, {U"5<\"5\"", U"5<\"5\""},
        {U"\"a\"=\"b\"", U"\"a\"=\"b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(to_utf8(retraitement_guillemets(c.in)), to_utf8(c.out));
}
