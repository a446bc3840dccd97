#include "engine/engine_builtins.h"
#include "support/session_fixture.h"
#include "workspace/constants_file.h"
#include "workspace/loader.h"

using namespace orv;
using namespace orv::testing;

namespace {

struct ConstantsFileTest : WorkspaceTest {};

} // namespace

TEST_F(ConstantsFileTest, AMissingFileLeavesRegistersAndBuiltInFormulas) {
    // A register's number is its line number: the first line is empty and gives nothing, the
    // second gives RM2.
    write_file(memory_file(), "\n2\n");
    LoadedMaps maps =
        load_variables_and_functions(session.begin_operation(), session.eval.variables_temporaires);
    ASSERT_EQ(maps.variables.size(), 1u);
    EXPECT_TRUE(maps.variables.contains(U"RM2"));
    EXPECT_EQ(maps.functions.size(), fonctions_de_base2().size());
    EXPECT_EQ(load_functions_from_file(session).size(), session.catalogue().size());
    std::vector<Text> constants = load_variables_from_file(session);
    ASSERT_EQ(constants.size(), 1u);
    EXPECT_EQ(to_utf8(constants[0]), "RM2");
}

TEST_F(ConstantsFileTest, ListingsTakeHeadsInFileOrderThenBuiltIns) {
    // The lines cover the sorting rules: a comment is skipped even with brackets and an equals
    // sign, and so is a line without an equals sign. "H[x" counts as a function despite its
    // unclosed bracket, and "A" does too, its bracket being on the right-hand side. TxTVA_TN has
    // no bracket and goes to the constants.
    write_file(constants_file(), "' comment=[x]\n"
                                 "Calcul_TTC[Base;Taux] = Base*(1+Taux)\n"
                                 "TxTVA_TN = 20%\n"
                                 "H[x=1\n"
                                 "A = FonctionA[2]\n"
                                 "ABS[x]=x\n"
                                 "Sans egal\n");
    write_file(memory_file(), "5\n\n\n7\n");
    std::vector<Text> functions = load_functions_from_file(session);
    const char* heads[] = {"Calcul_TTC[Base;Taux]", "H[x", "A", "ABS[x]"};
    ASSERT_EQ(functions.size(), 4 + session.catalogue().size());
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(to_utf8(functions[k]), heads[k]);
    // The built-in signatures follow in catalogue order, a same-named user function included.
    for (size_t k = 0; k < session.catalogue().size(); ++k)
        EXPECT_EQ(functions[4 + k], Text(session.catalogue()[k]));

    std::vector<Text> constants = load_variables_from_file(session);
    std::string listed;
    for (const Text& c : constants) listed += to_utf8(c) + " ";
    EXPECT_EQ(listed, "TxTVA_TN RM1 RM4 ");
}

TEST_F(ConstantsFileTest, TheEditorCreatesTheSixLineFileOnlyWhenMissing) {
    edit_variables(session, frontend);
    EXPECT_EQ(read_file(constants_file()), "' Ce fichier contient les constantes et fonctions\n"
                                           "TxTVA_TN=20%\n"
                                           "TxTVA_TR=TxTVA_TN/2\n"
                                           "Calcul_TTC[Base;Taux]=Base*(1+Taux)\n"
                                           "FonctionA[x]=x^2\n"
                                           "FonctionB[y]=FonctionA[y]+10\n");
    ASSERT_EQ(frontend.edited_files.size(), 1u);
    EXPECT_EQ(frontend.edited_files[0], dir / constants_file());

    // With a file already present, the second call must leave its content alone.
    write_file(constants_file(), "A=1\n");
    edit_variables(session, frontend);
    EXPECT_EQ(read_file(constants_file()), "A=1\n");
    EXPECT_TRUE(frontend.messages.empty());
}

TEST_F(ConstantsFileTest, TheSixLineFileWorksAndItsDefinitionsTakeEffectAtTheNextRequest) {
    edit_variables(session, frontend);
    evaluate(U"TxTVA_TR");
    // 20% is 0.2, and half of it is 0.1.
    EXPECT_EQ(std::get<double>(session.eval.result_stored), 0.1);
    evaluate(U"FonctionB[3]");
    // FonctionB[3] calls FonctionA[3], so 3^2 + 10 = 19. std::get throws unless the result is held
    // as an exact integer.
    EXPECT_EQ(std::get<BigInt>(session.eval.result_stored), 19);

    // This editor appends a second TxTVA_TN and leaves the 20% line in place. The later definition
    // must win, and 5,5% with its decimal comma reads as 0.055.
    frontend.editor = [](const std::filesystem::path& file, EditorUse) {
        write_file(file, read_file(file) + "TxTVA_TN=5,5%\n");
        return EditorRun{true, 0, {}};
    };
    edit_variables(session, frontend);
    evaluate(U"TxTVA_TN");
    EXPECT_EQ(std::get<double>(session.eval.result_stored), 0.055);
}

// The two runs differ in whether the editor started: one that ran and exited with 3 leaves no
// message, while one that could not start has its error text shown after the general prefix.
TEST_F(ConstantsFileTest, AnEditorThatCannotStartIsSaidButItsExitStatusIsNot) {
    frontend.editor = [](const std::filesystem::path&, EditorUse) {
        return EditorRun{true, 3, {}};
    };
    edit_variables(session, frontend);
    EXPECT_TRUE(frontend.messages.empty());
    frontend.editor = [](const std::filesystem::path&, EditorUse) {
        return EditorRun{false, 0, U"programme introuvable : x"};
    };
    edit_variables(session, frontend);
    EXPECT_EQ(last_message(), "Une erreur s'est produite : programme introuvable : x");
}
