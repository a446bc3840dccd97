// A current expression file that does not read as UTF-8 is set aside, never overwritten.

#include "support/session_fixture.h"
#include "workspace/expression_files.h"

using namespace orv;
using namespace orv::testing;

namespace {

struct UnreadableExpressionTest : WorkspaceTest {};

TEST_F(UnreadableExpressionTest, FileIsKeptUnderANewNameAndTheUserIsTold) {
    // E9 is é in Latin-1, but in UTF-8 it must be followed by continuation bytes, and neither "t"
    // nor a space is one.
    const std::string bytes = "Montant \xE9t\xE9 * 2";
    write_file(current_expression_file(), bytes);
    const std::filesystem::path aside =
        current_expression_file().parent_path() / "EXPRESSION_EN_COURS illisible 1.EXP";
    // The first free-looking name is taken on purpose: the loader must move on to number 2 and
    // leave this older file as it is.
    write_file(aside, "plus ancien");
    // The empty name asks for the current expression file, the case in which the unreadable file
    // is renamed.
    ExpressionLoad loaded = charger_expression(ws(), frontend, {});
    EXPECT_TRUE(loaded.error);
    ASSERT_EQ(frontend.messages.size(), 1u);
    EXPECT_EQ(to_utf8(frontend.messages[0].title), "Erreur");
    const std::string kept = "EXPRESSION_EN_COURS illisible 2.EXP";
    EXPECT_NE(to_utf8(frontend.messages[0].text).find(kept), std::string::npos)
        << to_utf8(frontend.messages[0].text);
    EXPECT_EQ(read_file(current_expression_file().parent_path() / kept), bytes);
    EXPECT_EQ(read_file(aside), "plus ancien");
    EXPECT_TRUE(frontend.input.empty());

    // The next evaluation writes a fresh current file; the unreadable one stays where it is.
    EXPECT_EQ(evaluate(U"1+1"), "Résultat : 2.0");
    // Writing the new expression must not touch the copy set aside, so both files are compared
    // after the evaluation.
    EXPECT_EQ(read_file(current_expression_file()), "1+1");
    EXPECT_EQ(read_file(current_expression_file().parent_path() / kept), bytes);
}

TEST_F(UnreadableExpressionTest, ANamedFileIsOnlyRefused) {
    // FF cannot occur in UTF-8. For a file asked for by name, the error goes back in the result
    // and the file keeps its name.
    write_file("autre.EXP", "\xFF");
    ExpressionLoad loaded = charger_expression(ws(), frontend, U"autre.EXP");
    EXPECT_TRUE(loaded.error);
    EXPECT_EQ(to_utf8(loaded.message),
              "Erreur lors du chargement de l'expression : le fichier n'est pas en UTF-8");
    EXPECT_TRUE(std::filesystem::exists("autre.EXP"));
}

} // namespace
