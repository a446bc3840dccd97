/*
 * Values are turned into text in several forms and compared character by character. The text form
 * is the language's own notation, the short form rounds to six significant digits, and the exact
 * form writes out the binary value in full. The last test covers the conversion of big whole
 * numbers to double, where rounding and overflow matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "base/unicode.h"
#include "engine/text_form.h"

using namespace orv;

TEST(TextForm, FractionalNumbersReadLikeTheLanguage) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.0, "2.0"},
        {0.1, "0.1"},
        {1e-05, "1e-05"},
        {1e16, "1e+16"},
        {1.5e-07, "1.5e-07"},
        {1.2345678901234568e+17, "1.2345678901234568e+17"},
        {0.0001, "0.0001"},
        {1e15, "1000000000000000.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-0.0, "-0.0"},
        {-1234.567, "-1234.567"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {123456789.125, "123456789.125"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(double_text_form(c.value), c.text) << c.text;
}

TEST(TextForm, EveryKindOfValue) {
    EXPECT_EQ(text_form_utf8(Value{NoValue{}}), "None");
    EXPECT_EQ(text_form_utf8(Value{true}), "True");
    EXPECT_EQ(text_form_utf8(Value{false}), "False");
    EXPECT_EQ(text_form_utf8(Value{BigInt("-1267650600228229401496703205376")}),
              "-1267650600228229401496703205376");
    EXPECT_EQ(text_form(Value{Text(U"\"é\"")}), U"\"é\"");
}

// A text converts only if all of it is a number with a decimal point; spaces around it are
// accepted, a comma or quotes are not. The last row, 1 followed by 400 zeros, is beyond the range
// of a double.
TEST(TextForm, ShortNumberForm) {
    const struct {
        Value value;
        const char32_t* text; // nullptr: does not convert
    } cases[] = {
        {BigInt(3), U"3"},
        {Text(U"2.50"), U"2.5"},
        {BigInt(100000), U"100000"},
        {BigInt(1234567), U"1.23457e+06"},
        {0.0001, U"0.0001"},
        {0.00001, U"1e-05"},
        {1.0 / 3, U"0.333333"},
        {true, U"1"},
        {Text(U"  -1e3 "), U"-1000"},
        {Text(U"inf"), U"inf"},
        {Text(U"NaN"), U"nan"},
        {Text(U"\"12\""), nullptr},
        {Text(U"abc"), nullptr},
        {Text(U"1,5"), nullptr},
        {Value{NoValue{}}, nullptr},
        {BigInt("1" + std::string(400, '0')), nullptr},
    };
    for (const auto& c : cases) {
        auto got = short_number_form(c.value);
        if (c.text == nullptr)
            EXPECT_FALSE(got) << text_form_utf8(c.value);
        else
            EXPECT_EQ(got.value_or(U"?"), c.text) << text_form_utf8(c.value);
    }
}

TEST(TextForm, ExactNumberForm) {
    EXPECT_EQ(exact_number_form(2.0), "2");
    EXPECT_EQ(exact_number_form(2.5), "2.5");
    EXPECT_EQ(exact_number_form(0.1), "0.1000000000000000055511151231257827021181583404541015625");
    EXPECT_EQ(exact_number_form(1e-5).substr(0, 8), "1.000000");
    EXPECT_NE(exact_number_form(1e-5).find("e-05"), std::string::npos);
    // Whole values take a shorter road; it must write what the C library's "%.100g" writes.
    for (double d : {0.0, -0.0, 1.0, -7.0, 9007199254740992.0, -9007199254740994.0, 1e15 + 1,
                     4611686018427387904.0, -4611686018427387904.0, 4.611686018427389e18, 1e19,
                     1e22, 123456789.5}) {
        char expected[512];
        std::snprintf(expected, sizeof expected, "%.100g", d);
        EXPECT_EQ(exact_number_form(d), expected) << expected;
    }
}

TEST(TextForm, WholeToDoubleIsCorrectlyRounded) {
    // 2^53 + 1 lies halfway between two doubles: ties go to the even one.
    EXPECT_EQ(whole_to_double(BigInt("9007199254740993")), 9007199254740992.0);
    // This is 2^53 + 3, halfway between 2^53 + 2 and 2^53 + 4, and the even one is above. Cutting
    // off the excess would pass the previous check but fail this one.
    EXPECT_EQ(whole_to_double(BigInt("9007199254740995")), 9007199254740996.0);
    BigInt big = BigInt(1) << 1024;
    EXPECT_FALSE(whole_to_double(big));
    EXPECT_FALSE(whole_to_double(-big));
    // 2^1024 - 2^970 is halfway between the largest double and 2^1024, and would round up out of
    // range. One less still rounds down to the largest double.
    EXPECT_TRUE(whole_to_double((BigInt(1) << 1024) - (BigInt(1) << 970) - 1));
}
