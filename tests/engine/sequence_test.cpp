/*
 * Whole expressions go through the fixture's evaluator, and the tests check the value, the error
 * flag, the position and what stays in the session. A colon or a comment ends a sequence; the
 * value returned is that of the last one, while last_valid_result keeps that of a sequence already
 * ended. Variables and user functions must be set before the evaluation that uses them, since
 * their text forms are put into the expression and read with it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/unicode.h"
#include "engine/sequence.h"
#include "engine/text_form.h"
#include "support/evaluator.h"

using namespace orv;

namespace {

// Googletest builds a new fixture for each test, so variables, functions and the session last from
// one row to the next but not from one test to another.
struct SequenceTest : ::testing::Test, Evaluator {};

const Value untouched = Text(U"untouched");

} // namespace

// X is put in as text, not multiplied: 2X with X = 3 reads as 23. Two texts compare character by
// character, so "10" comes before "9". A comparison with < between a number and a text is no
// error: it comes back as it was written.
TEST_F(SequenceTest, ValuesAndLastValidResult) {
    variables.set(U"X", BigInt(3));
    const struct {
        const char32_t* text;
        const char* value;      // text form of the value
        const char* last_valid; // text form of last_valid_result afterwards
    } cases[] = {
        {U"1+2:3*4", "12", "3"},
        {U"1+2", "3", "untouched"},
        {U"1+2:", "3", "3"},
        {U"1+2::", "", ""},
        {U"2\n+3", "5", "untouched"},
        {U"1 000,5*2", "2001.0", "untouched"},
        {U"1\u00A0000,5*2", "2001.0", "untouched"},
        {U"2X", "23", "untouched"},
        {U"1+2\u00A7 commentaire\n4", "4", "3"},
        {U"\"abc\"", "\"abc\"", "untouched"},
        {U"\"abc\"==\"abc\"", "True", "untouched"},
        {U"\"abc\"=\"abc\"", "\"abc\"=\"abc\"", "untouched"},
        {U"5==\"5\"", "False", "untouched"},
        {U"5<\"5\"", "5<\"5\"", "untouched"},
        {U"\"C:\\Users\\x\"==\"C:\\Users\\x\"", "\"C:\\Users\\x\"==\"C:\\Users\\x\"", "untouched"},
        {U"\"a\\tb\"==\"a\\tb\"", "True", "untouched"},
        {U"\"\"", "\"\"", "untouched"},
        {U"\"10\"<\"9\"", "True", "untouched"},
        {U"", "None", "untouched"},
    };
    for (const auto& c : cases) {
        // Without this reset, the 3 left by the first row would still be there for the second,
        // which expects nothing to be written.
        session.eval.last_valid_result = untouched;
        EvalResult r = eval(c.text);
        EXPECT_FALSE(r.error) << to_utf8(c.text) << " -> " << text_form_utf8(r.value);
        EXPECT_EQ(text_form_utf8(r.value), c.value) << to_utf8(c.text);
        EXPECT_EQ(text_form_utf8(session.eval.last_valid_result), c.last_valid) << to_utf8(c.text);
    }
}

// The position depends on the failure. An unknown variable gives the index of its name, a division
// by zero gives the end of its sequence (3 for 1/0, with or without a sequence after it), and an
// undefined function gives 0 even when its call starts at 4. In the row with "a:b", the colon ends
// the comment despite the quotes, so b is read as a variable at index 13.
TEST_F(SequenceTest, FailuresAndTheirPositions) {
    variables.set(U"A", BigInt(1));
    const struct {
        const char32_t* text;
        const char32_t* message;
        long position;
    } cases[] = {
        {U"1+2\u00A7 commentaire", U" ", 0},
        {U"1+2\u00A7 voir \"a:b\"\n2", U"Erreur : variable inconnue : b.", 13},
        {U"ABS [5]", U"Erreur : variable inconnue : ABS.", 0},
        {U"été+1", U"Nom variable ou fonction invalide", 0},
        {U"_X", U"Erreur : caractère inattendu : _.", 0},
        {U"A;B", U"Erreur : caractère inattendu : ;.", 1},
        {U"1+€", U"Erreur : caractère inattendu : €.", 2},
        {U"1+2:Inconnue[]", U"Erreur : Fonction non définie : Inconnue", 0},
        {U"1/0", U"Erreur de syntaxe : division by zero avec 1/0", 3},
        {U"1/0:2", U"Erreur de syntaxe : division by zero avec 1/0", 3},
        {U"10%3", U"Erreur : Un chiffre ne peut pas suivre immédiatement le signe % : %3", 2},
        {U"2²", U"Erreur de syntaxe : invalid character '²' (U+00B2) avec 2²", 2},
    };
    for (const auto& c : cases) {
        EvalResult r = eval(c.text);
        EXPECT_TRUE(r.error) << to_utf8(c.text);
        EXPECT_EQ(to_utf8(text_form(r.value)), to_utf8(c.message)) << to_utf8(c.text);
        EXPECT_EQ(r.position, c.position) << to_utf8(c.text);
    }
    // The failing call of a later sequence leaves the first sequence's result in place.
    eval(U"1+2:Inconnue[]");
    EXPECT_EQ(text_form_utf8(session.eval.last_valid_result), "3");
}

// Here the error flag comes without a message: the value is that of the last finished sequence, or
// no value if there was none. The position is that of the quote or bracket left open.
TEST_F(SequenceTest, UnclosedQuoteOrBracketReturnsTheValueSoFar) {
    EvalResult r = eval(U"1+1:\"abc");
    EXPECT_TRUE(r.error);
    EXPECT_EQ(text_form_utf8(r.value), "2");
    EXPECT_EQ(r.position, 4);
    r = eval(U"F[1");
    EXPECT_TRUE(r.error);
    EXPECT_TRUE(is_no_value(r.value));
    EXPECT_EQ(r.position, 1);
}

TEST_F(SequenceTest, QuotedBracketsDoNotCloseACall) {
    std::u32string_view text = U"NBCAR[\"a]b\"]+1";
    // The second argument is the index of the opening bracket. The ] at index 8 is between quotes
    // and is passed over, so the match is the one at 11.
    EXPECT_EQ(matching_bracket(text, 5), 11u);
    EXPECT_FALSE(matching_bracket(U"F[\"]\"", 1));
}

// Arguments are evaluated first, then their text forms replace the parameter names in the body,
// which is read again. F[1<2] therefore reads True*2, and F[0,00001] reads 1e-05*2, where True and
// e are taken for variables. In G, the y brought in by the first argument is itself replaced by 2.
// In H, the parameter a must not be replaced inside ab.
TEST_F(SequenceTest, UserFunctionsSubstituteTextForms) {
    functions.set(U"F", UserFunction{{U"x"}, U"x*2"});
    functions.set(U"G", UserFunction{{U"x", U"y"}, U"x+y"});
    functions.set(U"H", UserFunction{{U"a", U"ab"}, U"a*10+ab"});
    functions.set(U"Loop", UserFunction{{U"x"}, U"Loop[x]"});
    const struct {
        const char32_t* text;
        bool error;
        const char* value;
    } cases[] = {
        {U"F[21]", false, "42"},
        {U"F[1<2]", true, "Erreur : variable inconnue : True."},
        {U"F[0,00001]", true, "Erreur : variable inconnue : e."},
        {U"G[\"y\";2]", false, "\"2+2\""},
        {U"H[1;2]", false, "12"},
        {U"F[1;2]", true, "Erreur : Nombre d'arguments incorrect pour la fonction F, attendus : 1"},
        {U"si[1;2;3]", true, "Erreur : Fonction non définie : si"},
    };
    for (const auto& c : cases) {
        EvalResult r = eval(c.text);
        EXPECT_EQ(r.error, c.error) << to_utf8(c.text);
        EXPECT_EQ(text_form_utf8(r.value), c.value) << to_utf8(c.text);
    }
    // Endless recursion has to end in an ordinary error value, through the limit on nested calls,
    // and not by exhausting the stack.
    EvalResult r = eval(U"Loop[1]");
    EXPECT_TRUE(r.error);
    EXPECT_EQ(text_form_utf8(r.value),
              "Erreur dans la fonction Loop: plus de 400 appels imbriqués (la "
              "fonction s'appelle-t-elle elle-même sans fin ?)");
}

// A sequence that is one variable or one call alone may skip reading its text form again; it
// must give exactly what reading it again gives, kind and sign included.
TEST_F(SequenceTest, AValueAloneIsWhatItsTextReadsBackAs) {
    functions.set(U"Id", UserFunction{{U"x"}, U"x"});
    // The whole numbers include two that do not fit in a signed 64-bit integer, and some
    // fractional ones have an exponent in their text form. The texts have no quotes, so reading
    // them again finds numbers or an expression, not a text.
    const Value values[] = {BigInt(-5),
                            BigInt(0),
                            BigInt("18446744073709551616"),
                            BigInt("-9223372036854775809"),
                            -0.0,
                            0.1,
                            1e17,
                            1e-5,
                            -2.5e-300,
                            -HUGE_VAL,
                            true,
                            NoValue{},
                            Text(U"1+2"),
                            Text(U"007"),
                            Text(U"123456789012345678"),
                            Text(U"1234567890123456789012"),
                            Text(U"2,5")};
    // The index of the value's kind is part of the comparison because a whole number and a text
    // can look the same once written. Errors are reduced to one word: both ways must fail
    // together, but their messages may differ.
    auto shown = [](const EvalResult& r) {
        std::string kind = std::to_string(r.value.index());
        if (auto d = std::get_if<double>(&r.value)) kind += std::signbit(*d) ? "-" : "+";
        return r.error ? std::string("erreur") : kind + " " + text_form_utf8(r.value);
    };
    for (const Value& v : values) {
        variables.set(U"V", v);
        for (auto [alone, within] :
             {std::pair{U"V", U"(V)"}, {U"Id[V]", U"(Id[V])"}, {U"1:Id[V]:", U"1:(Id[V]):"}})
            EXPECT_EQ(shown(eval(alone)), shown(eval(within)))
                << to_utf8(alone) << " " << text_form_utf8(v);
    }
}

// F never calls itself here; the depth comes from the arguments alone. It counts towards the same
// limit of 400, so the message is the one for endless recursion.
TEST_F(SequenceTest, DeepNestingEndsWithAMessage) {
    Text nested;
    for (int k = 0; k < 10000; ++k) nested += U"F[";
    nested += U"1";
    for (int k = 0; k < 10000; ++k) nested += U"]";
    functions.set(U"F", UserFunction{{U"x"}, U"x"});
    EvalResult r = eval(nested);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(text_form_utf8(r.value),
              "Erreur dans la fonction F: plus de 400 appels imbriqués (la "
              "fonction s'appelle-t-elle elle-même sans fin ?)");
}
