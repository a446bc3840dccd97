// Built-ins of the language whose effects reach the next requests through the session.

#include <gtest/gtest.h>

#include "base/unicode.h"
#include "engine/sequence.h"
#include "engine/text_form.h"
#include "session/operations.h"
#include "support/evaluator.h"
#include "support/result_rows.h"
#include "support/test_support.h"

using namespace orv;

namespace {

struct LogicTest : TempDirTest, Evaluator {
    std::string temporary(const Text& name) {
        const Text* t = session.eval.variables_temporaires.find(name);
        return t ? to_utf8(*t) : "<absent>";
    }
    // A whole evaluation request, as "EVALUER" runs it: the loader brings the temporaries back.
    std::string request(const Text& expression) {
        session.options.use_two_decimals = false;
        session.options.use_thousand_separator = false;
        frontend.input = expression;
        bouton_evaluer(session, frontend);
        return to_utf8(frontend.line);
    }
};

} // namespace

TEST_F(LogicTest, TemporariesReachTheNextRequests) {
    EXPECT_EQ(request(U"5*4:DRC[X]:X+1"), "Résultat : 21");
    EXPECT_EQ(request(U"X*2"), "Résultat : 40");
    // An empty sequence leaves the empty text: it must read back as the empty text, not make
    // every later request fail on X.
    request(U"1:2::DRC[X]");
    EXPECT_EQ(temporary(U"X"), "\"\"");
    EXPECT_EQ(request(U"SI[X;1;2]"), "Résultat : 2");
    EXPECT_EQ(request(U"\"a\"X\"b\""), "Résultat (texte) : \"ab\"");
}

TEST_F(LogicTest, EntvarDetails) {
    // A label that fails is shown as its message; the question is asked all the same.
    frontend.text_answers = {Text(U"2")};
    EvalResult r = eval(U"ENTVAR[Inconnu;M]*10");
    EXPECT_EQ(frontend.questions.at(0).second, U"Erreur : variable inconnue : Inconnu.");
    EXPECT_EQ(frontend.initial_answers.at(0), U"");
    EXPECT_EQ(text_form_utf8(r.value), "20");
    // A cancelled question gives no value, which the arithmetic then refuses.
    frontend.text_answers = {std::nullopt};
    EXPECT_TRUE(eval(U"ENTVAR[\"x\";M]+1").error);
    expect_rows(*this, {{U"ENTVAR[\"x\"]",
                         "Erreur : La fonction ENTVAR nécessite exactement 2 arguments : texte et "
                         "nom de la variable",
                         true}});
    // The answer is kept for the next requests.
    frontend.text_answers = {Text(U"1 500,50")};
    request(U"ENTVAR[\"Montant ?\";M]");
    EXPECT_EQ(request(U"M*2"), "Résultat : 3001.0");
}
