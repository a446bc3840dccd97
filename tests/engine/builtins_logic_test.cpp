/*
 * Runs French formula text through the evaluator and checks the value, the error flag and what
 * stays behind in storage. A colon ends one sequence of a formula, and DRC hands the value of that
 * sequence on to a name. Results land in two places: the temporary texts inside session.eval and
 * the typed variables. Both survive from one eval to the next within a test, so the order of calls
 * matters and some tests reset them by hand. The scripted frontend records questions and displayed
 * lines, which is how the loop and entry tests see each turn.
 */
#include <gtest/gtest.h>

#include "base/unicode.h"
#include "engine/detail/builtins_logic.h"
#include "engine/dispatcher.h"
#include "engine/engine_builtins.h"
#include "engine/sequence.h"
#include "engine/text_form.h"
#include "support/evaluator.h"
#include "support/result_rows.h"
#include "support/test_support.h"

using namespace orv;

namespace {

// Both lookups answer "<absent>" for a missing name, so a test can assert that nothing was stored
// without first checking a pointer.
struct LogicTest : TempDirTest, Evaluator {
    // Setting a name that already exists replaces its definition; the RSP_FS case further down
    // relies on this.
    void define(const Text& name, std::vector<Text> params, const Text& formula) {
        functions.set(name, UserFunction{std::move(params), formula});
    }
    std::string temporary(const Text& name) {
        const Text* t = session.eval.variables_temporaires.find(name);
        return t ? to_utf8(*t) : "<absent>";
    }
    std::string variable(const Text& name) {
        const Value* v = variables.find(name);
        return v ? text_form_utf8(*v) : "<absent>";
    }
};

// Exact decimal expansion of the double nearest to 0.1. The loop writes its counter with all its
// digits, so the expected texts need them too.
const std::string point_one = "0.1000000000000000055511151231257827021181583404541015625";

} // namespace

// A failing branch matters only when it is chosen: SI[0;10;1/0] is an error while SI[1;10;1/0]
// gives 10. A blank condition counts as false, as do 0,0 and -0,0, but the text "False" is true
// because it is a text. A truth value takes part in arithmetic as 1, hence ET[1;1]+1 = 2.
TEST_F(LogicTest, ConditionsAndTruthCombinations) {
    expect_rows(
        *this,
        {
            {U"SI[1<2;10;20]", "10"},
            {U"SI[0;10;20]", "20"},
            {U"SI[0;10;1/0]", "Erreur de syntaxe : division by zero avec 1/0", true},
            {U"SI[1;10;1/0]", "10"},
            // A text made of two quotes, and an undecidable comparison (a text), are true.
            {U"SI[\"\";1;2]", "1"},
            {U"SI[5<\"a\";1;2]", "1"},
            {U"SI[\"False\";1;2]", "1"},
            {U"SI[0,0;1;2]", "2"},
            {U"SI[-0,0;1;2]", "2"},
            {U"SI[ ;1;2]", "2"},
            {U"SI[1;\"a;b\";3]", "\"a;b\""},
            {U"SI[ET[1;1];2;3]", "2"},
            {U"SI[1;2]",
             "Erreur : La fonction SI nécessite exactement 3 arguments : condition, alors, sinon",
             true},
            {U"SI[Inconnu;1;2]", "Erreur dans la condition SI : Inconnu", true},
            {U"si[1;2;3]", "Erreur : Fonction non définie : si", true},
            {U"OU[0;0;1]", "True"},
            {U"OU[0;0]", "False"},
            {U"ET[1;2;0]", "False"},
            {U"ET[1;\"x\";0,5]", "True"},
            {U"OUX[1;1]", "False"},
            {U"OUX[1;0]", "True"},
            {U"OUX[0;0]", "False"},
            {U"ET[1;1]+1", "2"},
            {U"OU[1]", "Erreur : La fonction OU nécessite au moins 2 arguments", true},
            {U"ET[]", "Erreur : La fonction ET nécessite au moins 2 arguments", true},
            {U"OUX[1;0;1]", "Erreur : La fonction OUX nécessite exactement 2 arguments", true},
            // No short cut: an argument after a decisive one is still evaluated.
            {U"OU[1;X]", "Erreur dans l'évaluation de l'argument X de la fonction OU", true},
            {U"ET[0;X]", "Erreur dans l'évaluation de l'argument X de la fonction ET", true},
            {U"OUX[X;1]", "Erreur dans l'évaluation de l'argument X de la fonction OUX", true},
        });
}

TEST_F(LogicTest, EveryConditionRunsItsEffects) {
    // The sequence 5 has ended before OU starts, so DRC[X] has a value to store. X holding "5"
    // afterwards proves that the second argument ran although the first had already settled the
    // answer.
    EXPECT_EQ(text_form_utf8(eval(U"5:OU[1;DRC[X]]").value), "True");
    EXPECT_EQ(temporary(U"X"), "5");
}

TEST_F(LogicTest, UserFunctionsAndDispatchOrder) {
    variables.set(U"TxTVA_TN", 0.2);
    define(U"Calcul_TTC", {U"Base", U"Taux"}, U"Base*(1+Taux)");
    define(U"FonctionA", {U"x"}, U"x^2");
    define(U"FonctionB", {U"y"}, U"FonctionA[y]+10");
    // Arguments are evaluated, then put into the formula as text and read again. F[1<2] therefore
    // becomes True*2 and fails on the name True, and 0,00001 becomes 1e-05, whose e is taken for a
    // variable.
    define(U"F", {U"x"}, U"x*2");
    // Parameters are replaced one after the other, even inside quotes: G["y";2] turns x+y into
    // "y"+y, then into "2"+2.
    define(U"G", {U"x", U"y"}, U"x+y");
    // One parameter name begins another. Replacement must respect whole names, or the a in ab
    // would be replaced as well; H[1;2] is 1*100+2 = 102.
    define(U"H", {U"a", U"ab"}, U"a*100+ab");
    // A user function cannot hide this builtin: SI[1;2;3] still gives 2, not 999.
    define(U"SI", {U"x"}, U"999");
    // The recursion ends only because SI leaves the branch it does not choose unevaluated;
    // otherwise Compte[n-1] would run again even at n = 0.
    define(U"Compte", {U"n"}, U"SI[n<1;0;Compte[n-1]+1]");
    for (const auto& [name, f] : fonctions_de_base2()) functions.set(name, f);
    expect_rows(
        *this,
        {
            {U"Calcul_TTC[100;TxTVA_TN]", "120.0"},
            {U"FonctionB[3]", "19"},
            {U"Calcul_TTC[100]",
             "Erreur : Nombre d'arguments incorrect pour la fonction Calcul_TTC, attendus : 2",
             true},
            {U"F[1<2]", "Erreur : variable inconnue : True.", true},
            {U"F[0,00001]", "Erreur : variable inconnue : e.", true},
            {U"G[\"y\";2]", "\"2+2\""},
            {U"H[1;2]", "102"},
            {U"SI[1;2;3]", "2"},
            {U"ABS[]", "Erreur : La fonction ABS ne nécessite qu'un seul argument", true},
            {U"ABS[ ]", "Erreur syntaxe argument fonction ABS", true},
            {U"RSP_FS[100000;0,05;200000;50000;150000;0,2;0,25]", "14634.146341463416"},
            {U"Compte[50]", "50"},
        });
    // Unlike SI, RSP_FS lives in the function table filled above, so a new definition takes over:
    // 1+1 = 2.
    define(U"RSP_FS", {U"x"}, U"x+1");
    expect_rows(*this, {{U"RSP_FS[1]", "2"}});
}

TEST_F(LogicTest, EndlessRecursionEndsWithAMessage) {
    define(U"Boucle", {U"x"}, U"Boucle[x]");
    define(U"Compte", {U"n"}, U"SI[n<1;0;Compte[n-1]+1]");
    // The first call has no exit at all; the second would end, but only after 100000 nested calls.
    // Both must come back as an ordinary error value instead of exhausting the stack.
    for (const char32_t* text : {U"Boucle[1]", U"Compte[100000]"}) {
        EvalResult r = eval(text);
        EXPECT_TRUE(r.error) << to_utf8(text);
        EXPECT_TRUE(text_form_utf8(r.value).starts_with("Erreur")) << text_form_utf8(r.value);
    }
}

TEST_F(LogicTest, DrcKeepsTheLastSequence) {
    // 5*4 leaves 20, DRC stores it in X, and the last sequence reads it back as 20+1.
    EvalResult r = eval(U"5*4:DRC[X]:X+1");
    EXPECT_EQ(text_form_utf8(r.value), "21");
    EXPECT_EQ(temporary(U"X"), "20");

    // No sequence ended yet: no value, nothing stored.
    session.eval = EvalState{};
    variables = VariableMap{};
    r = eval(U"DRC[Y]");
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(is_no_value(r.value));
    EXPECT_EQ(temporary(U"Y"), "<absent>");
    EXPECT_EQ(variable(U"Y"), "<absent>");

    expect_rows(*this, {{U"DRC[]",
                         "Erreur : La fonction DRC nécessite exactement 1 argument : nom de la "
                         "variable",
                         true}});
}

TEST_F(LogicTest, EntvarAsksAndStoresTheAnswer) {
    variables.set(U"Taux", 0.125);
    // An answer is evaluated like a formula when it can be: Taux yields the variable's 0.125 and
    // 1/3 is computed. Numbers accept a space between thousands and a decimal comma, and are
    // stored with six significant digits, so 1234567 becomes 1.23457e+06. Dupont names nothing
    // known and is kept as a quoted text. A blank answer and no answer at all are treated alike.
    const struct {
        std::optional<Text> answer;
        const char* stored; // nullptr: nothing stored, no value returned
    } cases[] = {
        {Text(U"1 500,50"), "1500.5"},
        {Text(U"1234567"), "1.23457e+06"},
        {Text(U"1/3"), "0.333333"},
        {Text(U"12,5"), "12.5"},
        {Text(U"Taux"), "0.125"},
        {Text(U"1<2"), "1"},
        {Text(U"Dupont"), "\"Dupont\""},
        // Typed with its quotes, a text is still quoted once, so that it reads back later.
        {Text(U"\"Dupont\""), "\"Dupont\""},
        {Text(U"   "), nullptr},
        {std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        // M and the temporary texts are put back before each case, so a value stored by the
        // previous answer cannot pass for this one.
        session.eval.variables_temporaires = VariableTexts{};
        variables.set(U"M", Text(U"avant"));
        frontend.questions.clear();
        frontend.text_answers = {c.answer};
        Context ctx = context();
        CallResult r =
            evaluate_function(ctx, U"ENTVAR", {U"\"Montant ?\"", U"M"}, functions, variables);
        // Stops the test here on failure, since the lines below index the first question.
        ASSERT_EQ(frontend.questions.size(), 1u);
        EXPECT_EQ(frontend.questions[0].first, U"Saisie de la variable");
        EXPECT_EQ(frontend.questions[0].second, U"Montant ?");
        // The entry opens on the variable's current value.
        EXPECT_EQ(frontend.initial_answers.back(), U"avant");
        EXPECT_FALSE(r.error);
        if (c.stored) {
            EXPECT_EQ(text_form_utf8(r.value), c.stored);
            EXPECT_EQ(variable(U"M"), c.stored);
            EXPECT_EQ(temporary(U"M"), c.stored);
        } else {
            EXPECT_TRUE(is_no_value(r.value));
            EXPECT_EQ(variable(U"M"), "avant");
            EXPECT_EQ(temporary(U"M"), "<absent>");
        }
    }
}

TEST_F(LogicTest, LoopRunsForEveryCounterValue) {
    // The counter keeps the last value that ran, not the one that passed the bound: 0;10;3 ends on
    // 9, as 12 is beyond 10. With a step of 0,1 the additions accumulate rounding, so the tenth
    // gives 0.9999999999999999 rather than 1. That is still within the bound and makes eleven
    // turns.
    const struct {
        const char32_t* bounds; // début;fin;pas
        std::vector<std::string> seen;
        std::string last;
    } cases[] = {
        {U"1;3;1", {"1", "2", "3"}, "3"},
        {U"0;10;3", {"0", "3", "6", "9"}, "9"},
        {U"3;1;-1", {"3", "2", "1"}, "1"},
        {U"5;5;1", {"5"}, "5"},
        {U"0;1;0,1",
         {"0", point_one, "0.200000000000000011102230246251565404236316680908203125",
          "0.3000000000000000444089209850062616169452667236328125",
          "0.40000000000000002220446049250313080847263336181640625", "0.5",
          "0.59999999999999997779553950749686919152736663818359375",
          "0.6999999999999999555910790149937383830547332763671875",
          "0.79999999999999993338661852249060757458209991455078125",
          "0.899999999999999911182158029987476766109466552734375",
          "0.99999999999999988897769753748434595763683319091796875"},
         "0.99999999999999988897769753748434595763683319091796875"},
    };
    for (const auto& c : cases) {
        // ENTVAR asks one question per turn, so the recorded questions are the trace of this loop
        // alone once the earlier ones are removed.
        frontend.questions.clear();
        // The label shows the counter's own text: a quoted text followed by I stays a text.
        EvalResult r = eval(U"BOUCLE_COMPTEUR[I;" + Text(c.bounds) + U";ENTVAR[\"\"I;Z]]");
        EXPECT_FALSE(r.error) << text_form_utf8(r.value);
        std::vector<std::string> seen;
        for (const auto& q : frontend.questions) seen.push_back(to_utf8(q.second));
        EXPECT_EQ(seen, c.seen) << to_utf8(c.bounds);
        EXPECT_EQ(variable(U"I"), c.last) << to_utf8(c.bounds);
        EXPECT_EQ(temporary(U"I"), c.last) << to_utf8(c.bounds);
    }
}

TEST_F(LogicTest, LoopShowsItsInfoAndLeavesItsVariable) {
    // Success is reported only through the frontend as an Info line; the loop itself returns no
    // value, and that is not an error.
    EvalResult r = eval(U"BOUCLE_COMPTEUR[I;1;3;1;0]");
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(is_no_value(r.value));
    ASSERT_FALSE(frontend.shown.empty());
    EXPECT_EQ(frontend.shown.back().kind, DisplayUpdate::Kind::Info);
    EXPECT_EQ(frontend.line, U"Info : BOUCLE_COMPTEUR : boucle compteur terminée avec succès.");
    EXPECT_EQ(text_form_utf8(eval(U"BOUCLE_COMPTEUR[I;1;3;1;0]:I*10").value), "30");
    // The formula may hold several sequences; a total kept with DRC.
    variables.set(U"S", BigInt(0));
    // Each turn computes S+K and DRC writes it back to S, giving 1, 3, 6, then 10.
    eval(U"BOUCLE_COMPTEUR[K;1;4;1;S+K:DRC[S]]");
    EXPECT_EQ(variable(U"S"), "10");
}

TEST_F(LogicTest, LoopFailures) {
    // Expected when the sign of the step leads away from the end value, in either direction.
    const std::string unreachable =
        "Erreur : Les valeurs de début, fin et pas de BOUCLE_COMPTEUR sont incohérentes avec la "
        "direction de l'incrémentation";
    // A step of 0 and a blank step are refused for different reasons, the blank one being None and
    // not a number. The 1e-20 case is caught because 1 + 1e-20 is again 1 in a double. The formula
    // may overwrite the counter through DRC, so the loop has to check that it is still a number.
    expect_rows(
        *this,
        {
            {U"BOUCLE_COMPTEUR[I;1;3;0;0]",
             "Erreur : Le pas ne peut pas être égal à 0 dans "
             "BOUCLE_COMPTEUR",
             true},
            {U"BOUCLE_COMPTEUR[I;1;3;-1;0]", unreachable.c_str(), true},
            {U"BOUCLE_COMPTEUR[I;3;1;1;0]", unreachable.c_str(), true},
            {U"BOUCLE_COMPTEUR[I;1;3;1]",
             "Erreur : La fonction BOUCLE_COMPTEUR nécessite exactement 5 arguments : variable, "
             "début, fin, pas, formule",
             true},
            {U"BOUCLE_COMPTEUR[I;1;Fin;1;0]",
             "Erreur résolution argument Fin de la fonction BOUCLE_COMPTEUR", true},
            {U"BOUCLE_COMPTEUR[I;\"a\";3;1;0]",
             "Erreur : BOUCLE_COMPTEUR : début (\"a\") doit être un nombre fini, reçu : \"a\"",
             true},
            {U"BOUCLE_COMPTEUR[I;1;3; ;0]",
             "Erreur : BOUCLE_COMPTEUR : pas () doit être un nombre fini, reçu : None", true},
            {U"BOUCLE_COMPTEUR[I;1;3;1;\"x\":DRC[I]]",
             "Erreur : BOUCLE_COMPTEUR : la variable I ne contient plus un nombre : \"x\"", true},
            {U"BOUCLE_COMPTEUR[I;1;2;0,00000000000000000001;0]",
             "Erreur : BOUCLE_COMPTEUR : le pas 1e-20 est trop petit pour faire avancer le "
             "compteur 1 : la boucle ne finirait jamais",
             true},
        });
    // A failing formula stops the loop; turns already run keep their effects.
    variables.set(U"S", BigInt(0));
    // S is stored before the division, and 1/(3-I) first fails at I = 3. Three additions are
    // therefore kept and the counter stays at 3.
    EvalResult r = eval(U"BOUCLE_COMPTEUR[I;1;5;1;S+1:DRC[S]:1/(3-I)]");
    EXPECT_EQ(text_form_utf8(r.value),
              "Erreur dans l'évaluation de la formule de calcul de BOUCLE_COMPTEUR");
    EXPECT_EQ(variable(U"S"), "3");
    EXPECT_EQ(variable(U"I"), "3");
}
