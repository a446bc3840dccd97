/*
 * Checks how a computed value becomes the line shown to the user. Formatting depends on two
 * options, two decimals and a thousand separator, and a planning step then picks the kind of line
 * or decides that there is nothing to show. A further step applies that plan to the frontend,
 * including its buttons and highlighted positions. The last test formats a stored value again
 * after the options change, without a new calculation.
 */
#include <gtest/gtest.h>

#include "base/unicode.h"
#include "engine/display.h"
#include "engine/text_form.h"
#include "support/scripted_frontend.h"

using namespace orv;

// With both options on, the value is rounded to two decimals but not padded, so 1234.5 stays 1
// 234.5; with decimals alone it becomes 1234.50. 2.675 shows 2.67 because the nearest double lies
// just below it. Rounding to zero keeps the sign, hence -0.0. Truth values ignore both options.
TEST(Display, NumberDisplayForEveryOptionPair) {
    // Columns: both checked, only two decimals, only the separator, neither.
    const struct {
        Value value;
        const char* both;
        const char* decimals;
        const char* separator;
        const char* neither;
    } cases[] = {
        {1234.5, "1 234.5", "1234.50", "1 234.5", "1234.5"},
        {BigInt(1234567), "1 234 567.0", "1234567.00", "1 234 567.0", "1234567"},
        {0.1 + 0.2, "0.3", "0.30", "0.30000000000000004", "0.30000000000000004"},
        {-1234.567, "-1 234.57", "-1234.57", "-1 234.567", "-1234.567"},
        {1.0 / 3, "0.33", "0.33", "0.3333333333333333", "0.3333333333333333"},
        {2.675, "2.67", "2.67", "2.675", "2.675"},
        {0.015, "0.01", "0.01", "0.015", "0.015"},
        {BigInt(0), "0.0", "0.00", "0.0", "0"},
        {-0.0001, "-0.0", "-0.00", "-0.0001", "-0.0001"},
        {0.00001234, "0.0", "0.00", "1.234e-05", "1.234e-05"},
        {1e16, "1e+16", "10000000000000000.00", "1e+16", "1e+16"},
        {false, "False", "False", "False", "False"},
        {true, "True", "True", "True", "True"},
        {BigInt("1267650600228229401496703205376"), "1.2676506002282294e+30",
         "1267650600228229401496703205376.00", "1.2676506002282294e+30",
         "1267650600228229401496703205376"},
        // Beyond the range of doubles a whole number keeps an exact or exponent form, never inf.
        {BigInt("1" + std::string(400, '0')), "1e+400", nullptr, "1e+400", nullptr},
        {BigInt("-" + std::string(310, '9')), "-1e+310", nullptr, "-1e+310", nullptr},
    };
    for (const auto& c : cases) {
        const char* expected[] = {c.both, c.decimals, c.separator, c.neither};
        for (int k = 0; k < 4; ++k) {
            // A null column is not compared for that value.
            if (!expected[k]) continue;
            Options o;
            // Column order drives the options: 0 is both, 1 decimals only, 2 separator only, 3
            // neither.
            o.use_two_decimals = k == 0 || k == 1;
            o.use_thousand_separator = k == 0 || k == 2;
            EXPECT_EQ(format_result(c.value, o), expected[k])
                << text_form_utf8(c.value) << " col " << k;
        }
    }
    // Two decimals are on by default, so only the separator is switched off. All 401 digits must
    // survive, which a conversion to double could not give.
    Options decimals_only;
    decimals_only.use_thousand_separator = false;
    EXPECT_EQ(format_result(BigInt("1" + std::string(400, '0')), decimals_only),
              "1" + std::string(400, '0') + ".00");
}

TEST(Display, ErrorInfoAndResultLines) {
    Options o;
    // The error flag alone does not make an Error line. The text must also begin with Erreur or
    // ERREUR; any other flagged value, even the number 3, is shown as Info. In results, quoted and
    // bare pieces are joined inside one pair of quotes.
    const struct {
        Value value;
        bool error;
        DisplayUpdate::Kind kind;
        const char32_t* line;
    } cases[] = {
        {Text(U"ERREUR : x"), true, DisplayUpdate::Kind::Error, U"ERREUR : x"},
        {Text(U"Erreur de syntaxe"), true, DisplayUpdate::Kind::Error, U"Erreur de syntaxe"},
        {Text(U"Formule non renseignée"), true, DisplayUpdate::Kind::Info,
         U"Info : Formule non renseignée"},
        {Text(U" "), true, DisplayUpdate::Kind::Info, U"Info :  "},
        {BigInt(3), true, DisplayUpdate::Kind::Info, U"Info : 3"},
        {Text(U"\"a\"b\"c\""), false, DisplayUpdate::Kind::Result, U"Résultat (texte) : \"abc\""},
        {Text(U"\"\""), false, DisplayUpdate::Kind::Result, U"Résultat (texte) : \"\""},
        {BigInt(0), false, DisplayUpdate::Kind::Result, U"Résultat : 0.0"},
        {false, false, DisplayUpdate::Kind::Result, U"Résultat : False"},
    };
    for (const auto& c : cases) {
        auto u = plan_display(c.value, std::vector<long>{0}, c.error, o);
        // Stops here when there is no plan, because the next lines dereference it.
        ASSERT_TRUE(u);
        EXPECT_EQ(u->kind, c.kind);
        EXPECT_EQ(to_utf8(u->line), to_utf8(c.line));
    }
    // No value, or an empty text even when flagged as an error, yields no plan at all.
    EXPECT_FALSE(plan_display(Value{NoValue{}}, std::nullopt, false, o));
    EXPECT_FALSE(plan_display(Text(), std::nullopt, true, o));
}

TEST(Display, ErrorsDisableButtonsAndInfoTouchesNothing) {
    Options options;
    ScriptedFrontend f;
    // Starting state that differs from what an error leaves, so both an unwanted change and a
    // missing one are visible.
    f.result_buttons = true;
    f.highlight = {4};
    maj_affichage_resultat(options, f, Text(U"CALCULS EN COURS"), 0, true);
    EXPECT_TRUE(f.result_buttons);
    EXPECT_EQ(f.highlight, std::vector<long>{4});
    // A real error disables the result buttons and moves the highlight from 4 to the failing
    // position 2.
    maj_affichage_resultat(options, f, Text(U"Erreur : x"), 2, true);
    EXPECT_FALSE(f.result_buttons);
    EXPECT_EQ(f.highlight, std::vector<long>{2});
    // An empty list of positions only removes the highlight.
    maj_affichage_resultat(options, f, Text(U"Erreur : y"), std::vector<long>{}, true);
    EXPECT_TRUE(f.highlight.empty());
    maj_affichage_resultat(options, f, BigInt(1), 0, false);
    EXPECT_EQ(f.line, U"Résultat : 1.0");
}

TEST(Display, UpdateDisplayAfterAnOptionChange) {
    Options o;
    Value stored = 1234.5;
    // Both options start on; they are switched off one at a time, so the separator disappears only
    // at the second step.
    o.use_two_decimals = false;
    EXPECT_EQ(update_display(stored, o), Text(U"Résultat : 1 234.5"));
    o.use_thousand_separator = false;
    EXPECT_EQ(update_display(stored, o), Text(U"Résultat : 1234.5"));

    stored = Text(U"\"abc\"");
    EXPECT_EQ(update_display(stored, o), Text(U"Résultat : \"abc\""));
    // For a text, a line is expected while both options are off, but none once two decimals are
    // on.
    o.use_two_decimals = true;
    EXPECT_FALSE(update_display(stored, o));
    stored = NoValue{};
    EXPECT_FALSE(update_display(stored, o));
}
