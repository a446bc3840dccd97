/*
 * Checks the text and rounding builtins at two levels. A direct call shows the raw value a builtin
 * returns, while a full evaluation puts that value back into the formula text and reads it again.
 * The second reading explains most of the surprising results: pieces with a lone quote become
 * whole texts, neighbouring texts merge, and a bare character can turn into a number or a name.
 * Arguments reach the builtins as written, with their quotes, so the quotes count as characters in
 * some functions.
 */
#include <gtest/gtest.h>

#include "base/unicode.h"
#include "engine/dispatcher.h"
#include "engine/sequence.h"
#include "engine/text_form.h"
#include "support/evaluator.h"
#include "support/test_support.h"

using namespace orv;

namespace {

struct TextBuiltinsTest : TempDirTest, Evaluator {
    // The call pair itself, before the sequence reads its value back as formula text.
    CallResult call(const Text& name, std::vector<Text> args) {
        Context ctx = context();
        // The views point into args, which this function owns until it returns, so they stay valid
        // for the whole call.
        const std::vector<std::u32string_view> views(args.begin(), args.end());
        return evaluate_function(ctx, name, views, functions, variables);
    }
};

struct Row {
    const char32_t* text;
    const char* expected; // text form of the value, or the message
};

} // namespace

// NBCAR measures the written form, quotes included: "abc" has 5 characters, a blank argument is
// None with 4, and 123456789 is first written 1.23457e+08, which has 11. ASC takes the character
// after the opening quote, so an empty text gives 34, the code of its closing quote. CAR[53]
// produces the character 5, which is then read as the number 5.
TEST_F(TextBuiltinsTest, ValuesInASequence) {
    // REPCAR multiplies a number instead of repeating its digits: 5 three times is 15. Counts and
    // lengths lose their decimals, so 2,7 repeats twice and 0,5 repeats zero times, leaving "xy"
    // from its two neighbours. ARRONDI moves halves away from zero, 0,125 giving 0.13 and -0,125
    // giving -0.13. It works on the stored double, however: 1,005 is held slightly below that
    // value and rounds to 1.0. A negative number of digits rounds to the left of the point.
    const Row rows[] = {
        {U"NBCAR[\"abc\"]", "5"},
        {U"NBCAR[10]", "2"},
        {U"NBCAR[123456789]", "11"},
        {U"NBCAR[3,14159265]", "7"},
        {U"NBCAR[1<2]", "1"},
        {U"NBCAR[ ]", "4"},
        {U"NBCAR[\"a]b\"]", "5"},
        {U"REPCAR[\"ab\";3]", "\"ababab\""},
        {U"REPCAR[5;3]", "15"},
        {U"REPCAR[2,5;3]", "7.5"},
        {U"REPCAR[1<2;3]", "3"},
        {U"REPCAR[\"ab\";2,7]", "\"abab\""},
        {U"\"x\"REPCAR[\"ab\";0,5]\"y\"", "\"xy\""},
        {U"GAUCHE[\"abcxyz\";3]", "\"abc\""},
        {U"DROITE[\"abcxyz\";3]", "\"xyz\""},
        {U"GAUCHE[\"abc\";10]", "\"abc\""},
        {U"DROITE[\"abc\";10]", "\"abc\""},
        {U"GAUCHE[\"abcxyz\";2,9]", "\"ab\""},
        {U"DROITE[\"50%\";3]", "\"0.5\""},
        {U"\"AB\"CAR[67]", "\"ABC\""},
        {U"\"caf\"CAR[233]", "\"café\""},
        {U"CAR[53]", "5"},
        {U"\"x\"CAR[65,9]", "\"xA\""},
        {U"ASC[\"A\"]", "65"},
        {U"ASC[\"€\"]", "8364"},
        {U"ASC[\"\"]", "34"},
        {U"ABS[-3]", "3"},
        {U"ABS[-2,5]", "2.5"},
        {U"ABS[1<2]", "1"},
        {U"RC[4]", "2.0"},
        {U"RC[2]", "1.4142135623730951"},
        {U"ARRONDI[2,5;0]", "3.0"},
        {U"ARRONDI[-2,5;0]", "-3.0"},
        {U"ARRONDI[1,005;2]", "1.0"},
        {U"ARRONDI[0,125;2]", "0.13"},
        {U"ARRONDI[-0,125;2]", "-0.13"},
        {U"ARRONDI[1234,5678;-2]", "1200.0"},
        {U"ARRONDI[2;0]", "2.0"},
        {U"ARRONDI[1/3;4]", "0.3333"},
    };
    for (const Row& row : rows) {
        EvalResult r = eval(row.text);
        EXPECT_FALSE(r.error) << to_utf8(row.text) << " -> " << text_form_utf8(r.value);
        EXPECT_EQ(text_form_utf8(r.value), row.expected) << to_utf8(row.text);
    }
}

TEST_F(TextBuiltinsTest, RawCallValues) {
    // These are the values before the second reading. REPCAR returns three quoted texts side by
    // side, which a sequence would merge into "ababab", and a count of 0,5 returns an empty text
    // without an error.
    const struct {
        const char32_t* name;
        std::vector<Text> args;
        const char* value;
    } rows[] = {
        // One quote is kept with the characters: the sequence completes it into a text.
        {U"GAUCHE", {U"\"abcxyz\"", U"3"}, "\"abc"},
        {U"DROITE", {U"\"abcxyz\"", U"3"}, "xyz\""},
        {U"REPCAR", {U"\"ab\"", U"3"}, "\"ab\"\"ab\"\"ab\""},
        {U"REPCAR", {U"\"ab\"", U"0,5"}, ""},
        {U"CAR", {U"34"}, "\""},
        {U"CAR", {U"65"}, "A"},
    };
    for (const auto& row : rows) {
        // Going through call and not eval is the point of this test: eval would read a bare A as a
        // variable name and fail.
        CallResult r = call(row.name, row.args);
        EXPECT_FALSE(r.error) << to_utf8(row.name);
        EXPECT_EQ(text_form_utf8(r.value), row.value) << to_utf8(row.name);
    }
}

TEST_F(TextBuiltinsTest, Failures) {
    // REPCAR tests the sign of the count before dropping decimals, so 0 is refused although 0,5 is
    // accepted, and -1,5 is reported as -1.5. DROITE reports -2,5 as -2, already cut. A quoted
    // number is not converted: ABS["-3"] and RC["4"] are errors. RC[10^400] fails because the
    // value exceeds the range of a double, and REPCAR with 10^9 is stopped by the length limit.
    const Row rows[] = {
        {U"NBCAR[1;2]", "Erreur : La fonction NBCAR ne nécessite qu'un seul argument : chaîne"},
        {U"ASC[]", "Erreur : La fonction ASC ne nécessite qu'un seul argument : chaîne"},
        {U"CAR[1;2]", "Erreur : La fonction CAR ne nécessite qu'un seul argument : code_ASCII"},
        {U"ABS[1;2]", "Erreur : La fonction ABS ne nécessite qu'un seul argument"},
        {U"RC[]", "Erreur : La fonction RC ne nécessite qu'un seul argument"},
        {U"REPCAR[\"a\"]", "Erreur : La fonction REPCAR nécessite deux arguments : chaîne et "
                           "nombre"},
        {U"GAUCHE[\"a\"]", "Erreur : La fonction GAUCHE nécessite deux arguments : chaîne et "
                           "longueur"},
        {U"DROITE[\"a\";1;2]", "Erreur : La fonction DROITE nécessite deux arguments : chaîne "
                               "et longueur"},
        {U"ARRONDI[1]", "Erreur : La fonction ARRONDI requiert deux arguments"},
        // A failing argument: its text as written, except for CAR and ASC.
        {U"NBCAR[X]", "Erreur résolution argument X de la fonction NBCAR"},
        {U"REPCAR[\"a\";1/0]", "Erreur résolution argument 1/0 de la fonction REPCAR"},
        {U"GAUCHE[X;1]", "Erreur résolution argument X de la fonction GAUCHE"},
        {U"ABS[X]", "Erreur résolution argument X de la fonction ABS"},
        {U"RC[X]", "Erreur résolution argument X de la fonction RC"},
        {U"ARRONDI[1;X]", "Erreur résolution argument X de la fonction ARRONDI"},
        {U"CAR[X]",
         "Erreur résolution argument Erreur : variable inconnue : X. de la fonction CAR"},
        {U"ASC[X]",
         "Erreur résolution argument Erreur : variable inconnue : X. de la fonction ASC"},
        {U"REPCAR[\"ab\";0]", "Erreur : REPCAR : Le nombre doit être positif, reçu : 0"},
        {U"REPCAR[\"ab\";-1,5]", "Erreur : REPCAR : Le nombre doit être positif, reçu : -1.5"},
        {U"REPCAR[\"ab\";\"x\"]", "Erreur : REPCAR : Le nombre \"x\" n'est pas valide"},
        {U"REPCAR[ ;3]", "Erreur : REPCAR : aucune valeur à répéter"},
        {U"REPCAR[\"ab\";10^9]",
         "Erreur : REPCAR : Le texte répété dépasserait 10000000 caractères"},
        {U"GAUCHE[\"abc\";0]", "Erreur : GAUCHE : Le nombre doit être positif, reçu : 0"},
        {U"DROITE[\"abc\";-2,5]", "Erreur : DROITE : Le nombre doit être positif, reçu : -2"},
        {U"GAUCHE[\"abc\";\"x\"]", "Erreur : GAUCHE : Le nombre \"x\" n'est pas valide"},
        {U"GAUCHE[12345;2]", "Erreur : GAUCHE : 12345 n'est pas un texte entre guillemets"},
        {U"DROITE[ ;2]", "Erreur : DROITE : None n'est pas un texte entre guillemets"},
        {U"CAR[256]", "Erreur : CAR : code_ASCII doit être compris entre 0 et 255, reçu : 256"},
        {U"CAR[-1]", "Erreur : CAR : code_ASCII doit être compris entre 0 et 255, reçu : -1"},
        {U"CAR[\"A\"]", "Erreur : CAR : Le nombre \"A\" n'est pas valide"},
        {U"CAR[ ]", "Erreur : CAR : Le nombre None n'est pas valide"},
        {U"ASC[65]", "Erreur : ASC : 65 n'est pas valide"},
        {U"ABS[\"-3\"]", "Erreur syntaxe argument fonction ABS"},
        {U"RC[\"4\"]", "Erreur syntaxe argument fonction RC"},
        {U"RC[-4]", "Erreur : L'argument -4 de la fonction RC ne peut pas être négatif"},
        {U"RC[10^400]", "Erreur syntaxe argument fonction RC"},
        {U"ARRONDI[\"a\";2]", "Erreur syntaxe argument fonction ARRONDI"},
        {U"ARRONDI[1;\"a\"]", "Erreur syntaxe argument fonction ARRONDI"},
        {U"ARRONDI[1,5;400]", "Erreur syntaxe argument fonction ARRONDI"},
    };
    // The message is returned as the value itself, so the error flag is what tells it apart from a
    // text result and has to be checked separately.
    for (const Row& row : rows) {
        EvalResult r = eval(row.text);
        EXPECT_TRUE(r.error) << to_utf8(row.text);
        EXPECT_EQ(text_form_utf8(r.value), row.expected) << to_utf8(row.text);
        // No row contains a colon, so each formula is a single sequence and its failure is
        // reported at position 0.
        EXPECT_EQ(r.position, 0) << to_utf8(row.text);
    }
}

TEST_F(TextBuiltinsTest, CarOfALetterIsReadAsAName) {
    // Code 65 gives a bare A, which the second reading takes for a name that has no value. Beside
    // a quoted text the same kind of character joins that text instead, as "AB"CAR[67] gives
    // "ABC".
    EvalResult r = eval(U"CAR[65]");
    EXPECT_TRUE(r.error);
    std::string message = text_form_utf8(r.value);
    // Only the two ends of the message are compared, so the wording between them may change
    // without breaking the test.
    EXPECT_TRUE(message.starts_with("Erreur de syntaxe : ")) << message;
    EXPECT_TRUE(message.ends_with(" avec A")) << message;
}
