/*
 * Checks the SIREN and SIRET key functions from two sides: as expressions evaluated in the
 * program's language, where the text form of the result is compared, and as direct calls to the
 * key operations. Fixed rows pin down known values and the exact French error messages. The last
 * test builds numbers at random, works out their keys with a small Luhn routine of its own and
 * requires the product to reach the same verdicts.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/unicode.h"
#include "company/detail/siren_keys.h"
#include "engine/sequence.h"
#include "engine/text_form.h"
#include "support/evaluator.h"
#include "support/scripted_frontend.h"
#include "support/test_support.h"

using namespace orv;

namespace {

// The eval() declared here hides the base one and converts UTF-8 first, so the rows below can be
// plain narrow strings. value_of() only records a failure when the evaluation is in error and
// still returns the text, so the caller's own comparison also runs and shows both sides.
struct SirenTest : TempDirTest, Evaluator {
    EvalResult eval(const std::string& text) { return Evaluator::eval(from_utf8(text)); }
    std::string value_of(const std::string& text) {
        EvalResult r = eval(text);
        EXPECT_FALSE(r.error) << text << " -> " << text_form_utf8(r.value);
        return text_form_utf8(r.value);
    }
};

// A second Luhn, read from the left with a table of doubled digits, so that a slip in the
// product's own right-to-left reading does not hide in both.
bool luhn_valid(const std::string& number) {
    // Index d gives the digit sum of 2*d: 7 doubled is 14, and 1 + 4 = 5. It holds each digit from
    // 0 to 9 once, a property the altered-digit check further down rests on.
    static const int doubled[10] = {0, 2, 4, 6, 8, 1, 3, 5, 7, 9};
    int total = 0;
    const size_t n = number.size();
    for (size_t i = 0; i < n; ++i) {
        int d = number[i] - '0';
        // n - i is the position counted from the right, 1 for the last digit, and the even
        // positions are doubled. For 123456782 the terms are 1+4+3+8+5+3+7+7+2 = 40, a multiple of
        // ten, so the number is valid.
        total += ((n - i) % 2 == 0) ? doubled[d] : d;
    }
    return total % 10 == 0;
}

char luhn_key(const std::string& without_key) {
    // The key stands in the last position, which is not doubled, so the ten candidates give ten
    // consecutive totals and exactly one ends in zero. For 12345678 the other digits add up to 38,
    // which makes the key 2. With digits as input the final return is never reached.
    for (char key = '0'; key <= '9'; ++key)
        if (luhn_valid(without_key + key)) return key;
    return '?';
}

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

} // namespace

TEST_F(SirenTest, KnownIdentifiers) {
    // CALCUL_CLEF_SIRET takes 13 or 14 characters and gives the key of the first 13:
    // 12345678200019 yields 0 although it ends in 9. CALCUL_SIRET pads the establishment with
    // zeros to four digits, so 12 becomes 0012 and an empty text 0000.
    const struct {
        const char* text;
        // The text form keeps the quotes of a text value, so these strings also tell a number such
        // as 0 from a text such as "-1".
        const char* value;
    } rows[] = {
        {"VERIF_CLEF_SIREN[\"123456782\"]", "True"},
        {"VERIF_CLEF_SIREN[\"123456789\"]", "False"},
        {"VERIF_CLEF_SIREN[\"000000000\"]", "True"},
        {"VERIF_CLEF_SIRET[\"12345678200010\"]", "True"},
        {"VERIF_CLEF_SIRET[\"12345678200011\"]", "False"},
        {"CALCUL_CLEF_SIRET[\"1234567820001\"]", "0"},
        {"CALCUL_CLEF_SIRET[\"12345678200019\"]", "0"},
        {"CALCUL_CLEF_SIRET[\"1234567820001x\"]", "0"},
        {"CALCUL_CLEF_SIRET[\"1234567820002\"]", "8"},
        {"CALCUL_SIRET[\"123456782\";12]", "\"12345678200127\""},
        {"CALCUL_SIRET[\"123456782\";\"0001\"]", "\"12345678200010\""},
        {"CALCUL_SIRET[\"123456782\";\"\"]", "\"12345678200002\""},
        {"CALCUL_SIRET[\"123456782\";\"12345\"]", "\"-1\""},
        // The SIREN's own key is not checked.
        {"CALCUL_SIRET[\"123456789\";1]", "\"12345678900015\""},
        // The key is a number, the SIRET a text that joins other texts.
        {"CALCUL_CLEF_SIRET[\"1234567820002\"]+1", "9"},
        {"\"SIRET \"CALCUL_SIRET[\"123456782\";12]", "\"SIRET 12345678200127\""},
    };
    for (const auto& row : rows) EXPECT_EQ(value_of(row.text), row.value) << row.text;
}

TEST_F(SirenTest, Failures) {
    const struct {
        const char* text;
        const char* message;
    } rows[] = {
        {"VERIF_CLEF_SIREN[]",
         "Erreur : La fonction VERIF_CLEF_SIREN ne nécessite qu'un seul argument : SIREN"},
        {"VERIF_CLEF_SIRET[\"a\";\"b\"]",
         "Erreur : La fonction VERIF_CLEF_SIRET ne nécessite qu'un seul argument : SIRET"},
        {"CALCUL_CLEF_SIRET[]",
         "Erreur : La fonction CALCUL_CLEF_SIRET ne nécessite qu'un seul argument : SIRET"},
        {"CALCUL_SIRET[\"123456782\"]",
         "Erreur : La fonction CALCUL_SIRET nécessite deux arguments : SIREN et établissement"},
        {"VERIF_CLEF_SIREN[X]", "Erreur résolution argument Erreur : variable inconnue : X. de "
                                "la fonction VERIF_CLEF_SIREN"},
        {"CALCUL_SIRET[\"123456782\";X]", "Erreur résolution argument Erreur : variable "
                                          "inconnue : X. de la fonction CALCUL_SIRET"},
        {"VERIF_CLEF_SIREN[\"123 456 782\"]", "Erreur : VERIF_CLEF_SIREN : longueur SIREN 123 "
                                              "456 782 doit être de 9 caractères et non de 11."},
        {"VERIF_CLEF_SIRET[\"123456782\"]", "Erreur : VERIF_CLEF_SIRET : longueur SIRET "
                                            "123456782 doit être de 14 caractères et non de 9."},
        {"CALCUL_CLEF_SIRET[\"123456782\"]",
         "Erreur : CALCUL_CLEF_SIRET : longueur SIRET 123456782 doit être de 13 (sans clef) ou "
         "14 caractères et non de 9."},
        {"VERIF_CLEF_SIRET[\"1234567820001A\"]", "Erreur syntaxe argument fonction "
                                                 "VERIF_CLEF_SIRET"},
        {"VERIF_CLEF_SIREN[\"12345678.\"]", "Erreur syntaxe argument fonction VERIF_CLEF_SIREN"},
        {"CALCUL_CLEF_SIRET[\"123456782 001\"]",
         "Erreur syntaxe argument fonction CALCUL_CLEF_SIRET"},
        {"CALCUL_SIRET[\"12345678A\";1]", "Erreur syntaxe argument fonction CALCUL_SIRET"},
        // The SIREN's length is judged before the establishment is evaluated.
        {"CALCUL_SIRET[\"12345678\";X]", "Erreur : CALCUL_SIRET : longueur SIREN 12345678 doit "
                                         "être de 9 caractères et non de 8."},
        // A number would have lost its leading zeros: the identifier must be quoted.
        {"VERIF_CLEF_SIREN[123456782]",
         "Erreur : VERIF_CLEF_SIREN : le SIREN doit être écrit entre guillemets, un nombre perd "
         "ses zéros de tête (reçu : 123456782)"},
        {"VERIF_CLEF_SIRET[12345678200010]",
         "Erreur : VERIF_CLEF_SIRET : le SIRET doit être écrit entre guillemets, un nombre perd "
         "ses zéros de tête (reçu : 12345678200010)"},
        {"CALCUL_CLEF_SIRET[1234567820001]",
         "Erreur : CALCUL_CLEF_SIRET : le SIRET doit être écrit entre guillemets, un nombre "
         "perd ses zéros de tête (reçu : 1234567820001)"},
        {"CALCUL_SIRET[12345678;1]",
         "Erreur : CALCUL_SIRET : le SIREN doit être écrit entre guillemets, un nombre perd ses "
         "zéros de tête (reçu : 12345678)"},
    };
    for (const auto& row : rows) {
        EvalResult r = eval(row.text);
        EXPECT_TRUE(r.error) << row.text;
        EXPECT_EQ(text_form_utf8(r.value), row.message) << row.text;
    }
}

TEST_F(SirenTest, KeyOperations) {
    // Called directly, the operations do not report a wrong length as an evaluation error: they
    // give -1, the text "-1" or false.
    EXPECT_EQ(calcul_clef_luhn_siret(U"123456782000"), -1);
    EXPECT_EQ(calcul_siret(U"12345678", U"0001"), U"-1");
    EXPECT_EQ(verif_clef_luhn_siren(U"1234567820"), false);
    // A character that is not a digit gives no value at all, which stays distinct from false, the
    // answer for a bad key.
    EXPECT_EQ(verif_clef_luhn(U"12a"), std::nullopt);
    // These are the Arabic-Indic digits one and two. Unicode classes them as digits, but only 0 to
    // 9 may count here.
    EXPECT_EQ(calcul_clef_luhn(U"\u0661\u0662"), std::nullopt);
}

TEST_F(SirenTest, AgreesWithAnIndependentLuhn) {
    // The constant seed makes a failing number come back on the next run with the same standard
    // library.
    std::mt19937 random(20241229);
    std::uniform_int_distribution<int> digit(0, 9);
    auto digits = [&](int n) {
        std::string s;
        for (int k = 0; k < n; ++k) s.push_back(static_cast<char>('0' + digit(random)));
        return s;
    };
    for (int k = 0; k < 2000; ++k) {
        const std::string base = digits(8);
        const std::string siren = base + luhn_key(base);
        // The next digit up, with 9 wrapping to 0. Only one key fits a given base, so this one is
        // bound to be wrong.
        const std::string wrong = base + static_cast<char>('0' + (siren.back() - '0' + 1) % 10);
        const std::string nic = digits(4);
        // The SIRET key covers the SIREN with its own key and the four digits after it. That SIREN
        // key now stands sixth from the right, so it is doubled here though it was not in the
        // SIREN alone.
        const std::string siret = siren + nic + luhn_key(siren + nic);

        ASSERT_EQ(value_of("VERIF_CLEF_SIREN[" + in_quotes(siren) + "]"), "True") << siren;
        ASSERT_EQ(value_of("VERIF_CLEF_SIREN[" + in_quotes(wrong) + "]"), "False") << wrong;
        ASSERT_EQ(value_of("VERIF_CLEF_SIRET[" + in_quotes(siret) + "]"), "True") << siret;
        ASSERT_EQ(value_of("CALCUL_SIRET[" + in_quotes(siren) + ";" + in_quotes(nic) + "]"),
                  in_quotes(siret))
            << siren << " " << nic;
        ASSERT_EQ(value_of("CALCUL_CLEF_SIRET[" + in_quotes(siret.substr(0, 13)) + "]"),
                  std::string(1, siret.back()))
            << siret;
        // Any single digit changed in a valid SIRET breaks its key.
        std::string altered = siret;
        size_t at = static_cast<size_t>(digit(random)) % altered.size();
        // The amount added runs from 1 to 9, so the digit always changes. A 7 with a draw of 4
        // becomes (7 + 1 + 4) % 10 = 2.
        altered[at] = static_cast<char>('0' + (altered[at] - '0' + 1 + digit(random) % 9) % 10);
        // Doubled or not, two different digits contribute different amounts that are at most 9
        // apart, so the total can't stay a multiple of ten. This checks the local routine before
        // the product is judged on the same number.
        ASSERT_FALSE(luhn_valid(altered)) << altered;
        ASSERT_EQ(value_of("VERIF_CLEF_SIRET[" + in_quotes(altered) + "]"), "False") << altered;
    }
}
