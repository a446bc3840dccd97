/*
 * Checks evaluate_arithmetic against fixed tables of expressions, each with the kind of result it
 * must give and, optionally, the exact text or failure detail. check_rows runs a table: it
 * evaluates the input, sorts the outcome into a Kind and compares the value's text form or the
 * detail. The last test builds its inputs in code, because they probe nesting and size limits with
 * texts of up to several megabytes, and so it has a loop of its own.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "engine/detail/arithmetic.h"
#include "engine/text_form.h"
#include "support/test_support.h"

namespace orv {
namespace {

// Failure is a kind of its own, so a row states it in the same column as the type of a value.
enum class Kind { whole, fractional, truth, text, none, failure };

const char* kind_name(Kind k) {
    switch (k) {
    case Kind::whole:
        return "whole";
    case Kind::fractional:
        return "fractional";
    case Kind::truth:
        return "truth";
    case Kind::text:
        return "text";
    case Kind::none:
        return "none";
    case Kind::failure:
        return "failure";
    }
    return "?";
}

// ok comes first because the value is looked at only for a success; none is what remains after the
// other four checks.
Kind kind_of(const ArithOutcome& r) {
    if (!r.ok) return Kind::failure;
    if (is_whole(r.value)) return Kind::whole;
    if (is_fractional(r.value)) return Kind::fractional;
    if (is_bool(r.value)) return Kind::truth;
    if (is_text(r.value)) return Kind::text;
    return Kind::none;
}

// For a failure, `expected` is the detail; nullptr accepts any detail.
struct Row {
    const char* input;
    Kind kind;
    // For a success this is the value's text form, where a text stands without quotes. nullptr
    // skips this comparison and leaves only the kind to be checked.
    const char* expected;
};

// EXPECT lets the remaining rows run after a bad one. The kinds are compared by name so that a
// mismatch prints words.
void check_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        ArithOutcome r = evaluate_arithmetic(from_utf8(row.input));
        std::string got = r.ok ? text_form_utf8(r.value) : r.detail;
        EXPECT_EQ(kind_name(kind_of(r)), std::string(kind_name(row.kind)))
            << "input: " << row.input << " gave: " << got;
        if (row.expected) {
            EXPECT_EQ(got, row.expected) << "input: " << row.input;
        }
    }
}

constexpr Kind W = Kind::whole, F = Kind::fractional, B = Kind::truth, T = Kind::text,
               N = Kind::none, X = Kind::failure;

// The rows fix how operators group: -2**2 is -(2**2), 2**3**2 is 2**9 = 512, and 2**-2**2 is 2**-4
// = 0.0625. A remainder takes the divisor's sign: -7 is 3*-3 + 2, so -7%3 is 2, and 7 is -3*-3 -
// 2, so 7%-3 is -2.
TEST(ArithValues, TypedSequencesAsTheEvaluatorSeesThem) {
    check_rows({
        {"7/2", F, "3.5"},
        {"6/3", F, "2.0"},
        {"7//2", W, "3"},
        {"-7%3", W, "2"},
        {"7%-3", W, "-2"},
        {"7.5%2", F, "1.5"},
        {"-7.5%2", F, "0.5"},
        {"2**10", W, "1024"},
        {"2**-1", F, "0.5"},
        {"-2**2", W, "-4"},
        {"2**3**2", W, "512"},
        {"2**-2**2", F, "0.0625"},
        {"2**100", W, "1267650600228229401496703205376"},
        {"0.1+0.2", F, "0.30000000000000004"},
        {"0.5*2", F, "1.0"},
        {"0.125", F, "0.125"},
        {"0.07-3", F, "-2.93"},
        {"10%3", W, "1"},
        {"1<2<3", B, "True"},
        {"1<2>1", B, "True"},
        {"1==1.0", B, "True"},
        {"1<<3", W, "8"},
        {"00", W, "0"},
        {"007.5", F, "7.5"},
        {".5", F, "0.5"},
        {"1.", F, "1.0"},
        {"1e+16", F, "1e+16"},
        {"1E5", F, "100000.0"},
        {"007e1", F, "70.0"},
        {"1e400", F, "inf"},
        {"1e-400", F, "0.0"},
        {"10**-2", F, "0.01"},
        {" ( 1 +\t2 ) * 3 ", W, "9"},
    });
}

// The quotients near the edges require a single rounding of the exact result, ties to even.
// 3/2**1075 is 1.5 times the smallest double 2**-1074 and rounds to 2 of them, 1e-323, while
// 1/2**1075 is half of one and rounds to 0.0.
TEST(ArithValues, OperandKindsAndSigns) {
    // 2**1024-2**970 lies halfway between the largest double and 2**1024, so it has no float, yet
    // dividing 2**1024 by it gives 1.0; converting the operands first would fail. 2**8388607 has
    // exactly 8388608 bits, the longest whole number accepted.
    check_rows({
        {"True+True", W, "2"},
        {"-True", W, "-1"},
        {"+True", W, "1"},
        {"--True", W, "1"},
        {"True", B, "True"},
        {"None", N, "None"},
        {"True/True", F, "1.0"},
        {"True<<True", W, "2"},
        {"True==1", B, "True"},
        {"False<0.5", B, "True"},
        {"-0.0", F, "-0.0"},
        {"--0.0", F, "0.0"},
        {"-+-+-1", W, "-1"},
        {"-8>>1", W, "-4"},
        {"-1>>1000", W, "-1"},
        {"0<<100000000000", W, "0"},
        {"6.0%-3", F, "-0.0"},
        {"-6.0%3", F, "0.0"},
        {"0.0//-3", F, "-0.0"},
        {"-7.0//2", F, "-4.0"},
        {"1e308*10", F, "inf"},
        {"1e308*10-1e308*10", F, "nan"},
        {"-1e308*10", F, "-inf"},
        {"1e308/1e-10", F, "inf"},
        {"10**400/10**399", F, "10.0"},
        {"1/10**400", F, "0.0"},
        {"-1/10**400", F, "-0.0"},
        {"0/-5", F, "-0.0"},
        {"1/3", F, "0.3333333333333333"},
        {"5/2**1074", F, "2.5e-323"},
        {"(2**53+3)/1", F, "9007199254740996.0"},
        {"(2**53+1)/1", F, "9007199254740992.0"},
        {"3/2**1075", F, "1e-323"},
        {"-3/2**1075", F, "-1e-323"},
        {"1/2**1075", F, "0.0"},
        {"5/2**1076", F, "5e-324"},
        {"2**1024/(2**1024-2**970)", F, "1.0"},
        {"(2**1024-2**970)/1", X, "integer division result too large for a float"},
        {"(2**1024-2**971)/1", F, "1.7976931348623157e+308"},
        {"10**30//7", W, "142857142857142857142857142857"},
        {"(-1)**(10**100)", W, "1"},
        {"(-1)**(10**100+1)", W, "-1"},
        {"0**0", W, "1"},
        {"0.0**0", F, "1.0"},
        {"(-8)**(1/1)", F, "-8.0"},
        {"(-2.0)**3", F, "-8.0"},
        {"2**8388607>0", B, "True"},
        {"1<<8388607>0", B, "True"},
    });
}

// A false link ends the chain, so in 1<0<1/0 the division never runs. Whole numbers and floats
// compare by exact value, without rounding the whole number to a double. Texts compare by code
// point: B is 66 and a is 97, so "B"<"a" is True.
TEST(ArithValues, Comparisons) {
    check_rows({
        {"1<0<1/0", B, "False"},
        {"1<0<x", B, "False"},
        {"3>2>1>0", B, "True"},
        {"1<2<2", B, "False"},
        {"(1<2)+1", W, "2"},
        {"9007199254740993==9007199254740992.0", B, "False"},
        {"9007199254740993>9007199254740992.0", B, "True"},
        {"10**400>1e308*10", B, "False"},
        {"1e308*10-1e308*10!=1e308*10-1e308*10", B, "True"},
        {"1e308*10-1e308*10<1", B, "False"},
        {"\"10\"<\"9\"", B, "True"},
        {"\"B\"<\"a\"", B, "True"},
        {"\"é\">\"z\"", B, "True"},
        {"\"ab\"<\"abc\"", B, "True"},
        {"\"5\"==5", B, "False"},
        {"\"5\"!=5", B, "True"},
        {"None==None", B, "True"},
        {"None==0", B, "False"},
        {"None!=\"\"", B, "True"},
        {"\"a\"==\"a\"", B, "True"},
    });
}

// An octal escape takes at most three digits, so \1011 is the letter A followed by 1. The row with
// \0 compares inside the expression because an expected C string would end at the null character.
TEST(ArithValues, TextLiterals) {
    check_rows({
        {"\"abc\"", T, "abc"},
        {"\"\"", T, ""},
        {"\"a\\tb\"==\"a\\tb\"", B, "True"},
        {"\"a\\\\b\"", T, "a\\b"},
        {"\"\\\"q\\'\"", T, "\"q'"},
        {"\"\\a\\b\\f\\n\\r\\t\\v\"==\"\\7\\10\\14\\12\\15\\11\\13\"", B, "True"},
        {"\"\\101\\1011\\0\"==\"AA1\\x00\"", B, "True"},
        {"\"\\777\"", T, "\u01ff"},
        {"\"\\x41\\u00e9\\U0001F600\"", T, "A\u00e9\U0001F600"},
        {"\"\\N{EURO SIGN}\\N{latin small letter e with acute}\"", T, "\u20ac\u00e9"},
        {"\"a\\q\\8\\é\"", T, "a\\q\\8\\é"},
        {"\"a\\\nb\"", T, "ab"},
        {"\"a\\\r\nb\"", T, "ab"},
    });
}

// Syntax is settled for the whole text before anything is computed: "1/0 +" and "x +" report
// invalid syntax, not the division or the unknown name.
TEST(ArithFailures, MalformedTexts) {
    check_rows({
        {"", X, "invalid syntax"},
        {"   ", X, "invalid syntax"},
        {"007", X, nullptr},
        {"1=1", X, "invalid syntax"},
        {"1<>2", X, "invalid syntax"},
        {"1=<2", X, "invalid syntax"},
        {"1=>2", X, "invalid syntax"},
        {"1!2", X, "invalid syntax"},
        {"!1", X, "invalid syntax"},
        {"1.5.2", X, "invalid syntax"},
        {"()", X, "invalid syntax"},
        {"(1)(2)", X, "invalid syntax"},
        {"2(3)", X, "invalid syntax"},
        {"\"a\" \"b\"", X, "invalid syntax"},
        {"2 3", X, "invalid syntax"},
        {"1+", X, "invalid syntax"},
        {"(1", X, "invalid syntax"},
        {"1)", X, "invalid syntax"},
        {"1***2", X, "invalid syntax"},
        {"1<<=2", X, "invalid syntax"},
        {".", X, "invalid syntax"},
        {"1e", X, "invalid syntax"},
        {"1e+", X, "invalid syntax"},
        {"1_000", X, "invalid syntax"},
        {"0x10", X, "invalid syntax"},
        {"\u00b2", X, nullptr},
        {"\u0661+1", X, nullptr},
        {"1\u0661", X, nullptr},
        {"'a'", X, nullptr},
        {"1/0 +", X, "invalid syntax"},
        {"x +", X, "invalid syntax"},
    });
}

TEST(ArithFailures, MalformedTextLiterals) {
    check_rows({
        {"\"abc", X, nullptr},
        {"\"a\\\"", X, nullptr},
        {"\"a\nb\"", X, nullptr},
        {"\"a\rb\"", X, nullptr},
        {"\"C:\\Users\\x\"", X, nullptr},
        {"\"C:\\Users\\x\"==\"C:\\Users\\x\"", X, nullptr},
        {"\"\\x4\"", X, nullptr},
        {"\"\\xg0\"", X, nullptr},
        {"\"\\u12\"", X, nullptr},
        {"\"\\U00110000\"", X, nullptr},
        {"\"\\ud800\"", X, nullptr},
        {"\"\\N{NO SUCH CHARACTER NAME}\"", X, nullptr},
        {"\"\\N{}\"", X, nullptr},
        {"\"\\N{EURO SIGN\"", X, nullptr},
        {"\"\\NEURO\"", X, nullptr},
    });
}

// Operands are evaluated from left to right, so 1/0<x reports the division and x<1/0 the name.
// 10**400*1.0 fails because the whole number cannot become a float, unlike 1e308*10, which
// overflows to inf.
TEST(ArithFailures, OperationsThatFail) {
    // The size limit is tested one bit past its edge by several routes: 2**8388608, the product of
    // two 2**4194304 and the sum of two 2**8388607 are all the same number of 8388609 bits.
    check_rows({
        {"1/0", X, "division by zero"},
        {"True/False", X, "division by zero"},
        {"1.0/0", X, nullptr},
        {"1/0.0", X, nullptr},
        {"1//0", X, nullptr},
        {"1%0", X, nullptr},
        {"1.5//0.0", X, nullptr},
        {"1.5%0", X, nullptr},
        {"0**-1", X, nullptr},
        {"0.0**-1", X, nullptr},
        {"(-8)**0.5", X, nullptr},
        {"(-8)**(1/3)", X, nullptr},
        {"1.5**5000", X, nullptr},
        {"10**400*1.0", X, "int too large to convert to float"},
        {"10**400/3", X, nullptr},
        {"2**-(10**400)", X, nullptr},
        {"1<<-1", X, "negative shift count"},
        {"1.0<<1", X, nullptr},
        {"1>>0.5", X, nullptr},
        {"x", X, "name 'x' is not defined"},
        {"inf", X, "name 'inf' is not defined"},
        {"nan+1", X, "name 'nan' is not defined"},
        {"\u00e9t\u00e9_2", X, "name '\u00e9t\u00e9_2' is not defined"},
        {"true", X, nullptr},
        {"\"a\"+\"b\"", X, nullptr},
        {"\"a\"*3", X, nullptr},
        {"-\"a\"", X, nullptr},
        {"None+1", X, nullptr},
        {"-None", X, nullptr},
        {"\"a\"<1", X, nullptr},
        {"None<None", X, nullptr},
        {"1<2<\"a\"", X, nullptr},
        {"10**10**10", X, "integer too large (more than 8388608 bits)"},
        {"2**8388608", X, "integer too large (more than 8388608 bits)"},
        {"1<<8388608", X, "integer too large (more than 8388608 bits)"},
        {"(2**4194304)*(2**4194304)", X, "integer too large (more than 8388608 bits)"},
        {"2**8388607+2**8388607", X, "integer too large (more than 8388608 bits)"},
        {"1<<(10**30)", X, nullptr},
        {"1/0<x", X, "division by zero"},
        {"x<1/0", X, "name 'x' is not defined"},
    });
}

TEST(ArithFailures, DeepAndLongTextsEndQuickly) {
    const size_t mb = 1 << 20;
    struct Case {
        std::string text;
        Kind kind;
        // An empty string accepts whatever detail a failure gives, provided there is one.
        std::string expected;
    };
    // Exactly the permitted depth; the cases below wrap it in one more pair of parentheses to pass
    // the limit.
    std::string nested =
        std::string(max_arithmetic_nesting, '(') + "1" + std::string(max_arithmetic_nesting, ')');
    std::string powers = "2";
    // ** groups to the right, so each link nests one level deeper and counts towards the same
    // limit.
    for (int i = 0; i < max_arithmetic_nesting; ++i) powers += "**1";
    // Sums and comparison chains group flat, so a length far beyond the nesting limit must still
    // work.
    std::string sum = "0";
    while (sum.size() < mb / 4) sum += "+1";
    std::string chain = "1";
    while (chain.size() < mb / 4) chain += "<2";
    // An even run of minus signs cancels out and an odd one leaves -1. A decimal digit takes about
    // 3.32 bits, so 1048576 nines need about 3.5 million bits and fit, while three times as many
    // need about 10.4 million and do not.
    const Case cases[] = {
        {std::string(mb, '-') + "1", W, "1"},
        {std::string(mb - 1, '-') + "1", W, "-1"},
        {std::string(mb, '('), X, ""},
        {std::string(mb, '(') + "1" + std::string(mb, ')'), X, ""},
        {nested, W, "1"},
        {"(" + nested + ")", X, ""},
        {powers, W, "2"},
        {powers + "**1", X, ""},
        {sum, W, std::to_string((sum.size() - 1) / 2)},
        {chain, B, "False"},
        {std::string(mb, '9'), W, std::string(mb, '9')},
        {std::string(3 * mb, '9'), X, "integer too large (more than 8388608 bits)"},
    };
    for (const Case& c : cases) {
        ArithOutcome r = evaluate_arithmetic(from_ascii(c.text));
        // Only the first 20 characters label a failure, since an input can be megabytes long.
        std::string head = c.text.substr(0, 20);
        EXPECT_EQ(kind_name(kind_of(r)), std::string(kind_name(c.kind))) << head << r.detail;
        if (r.ok)
            EXPECT_EQ(text_form_utf8(r.value), c.expected) << head;
        else if (!c.expected.empty())
            EXPECT_EQ(r.detail, c.expected) << head;
        else
            EXPECT_FALSE(r.detail.empty()) << head;
    }
}

} // namespace
} // namespace orv
