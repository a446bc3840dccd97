#include "engine/engine_builtins.h"
#include "support/workspace_fixture.h"
#include "workspace/constants_file.h"
#include "workspace/loader.h"

using namespace orv;
using namespace orv::testing;

namespace {

struct ConstantsFileTest : WorkspaceTest {
    LoadedMaps load(const std::string& constants) {
        write_file(constants_file(), constants);
        return load_variables_and_functions(session.begin_operation(),
                                            session.eval.variables_temporaires);
    }
};

std::string params_of(const UserFunction& f) {
    std::string out = std::to_string(f.params.size()) + ":";
    for (size_t k = 0; k < f.params.size(); ++k) out += (k ? "|" : "") + to_utf8(f.params[k]);
    return out;
}

} // namespace

TEST_F(ConstantsFileTest, EachLineIsAConstantAFunctionOrNothing) {
    const struct {
        const char* line;
        const char* constant; // name=value text, or nullptr
        const char* function; // name(params)=formula, or nullptr
    } cases[] = {
        {"   ' TxTVA_TN=1", nullptr, nullptr},
        {"TxTVA_TN=20%", "TxTVA_TN=20%", nullptr},
        {"Taux = 5,5", "Taux=5.5", nullptr},
        {"F[ a ; b ] = a+b", nullptr, "F(2:a|b)=a+b"},
        {"F[]=1", nullptr, "F(1:)=1"},
        {"A = B==1", "A=B==1", nullptr},
        {"X", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"Nom=\"Dupont, Jean\"", "Nom=\"Dupont. Jean\"", nullptr},
        {"\tG[x;y;z]=x,5*y", nullptr, "G(3:x|y|z)=x.5*y"},
        // "[" without "]": a constant for the loader.
        {"H[x=1", "H[x=1", nullptr},
    };
    for (const auto& c : cases) {
        LoadedMaps maps = load(std::string(c.line) + "\n");
        std::string constants;
        for (const auto& [name, text] : maps.variables)
            constants += to_utf8(name) + "=" + to_utf8(text);
        EXPECT_EQ(constants, c.constant ? c.constant : "") << c.line;
        std::string functions;
        for (const auto& [name, f] : maps.functions)
            if (!fonctions_de_base2().contains(name))
                functions += to_utf8(name) + "(" + params_of(f) + ")=" + to_utf8(f.formula);
        EXPECT_EQ(functions, c.function ? c.function : "") << c.line;
    }
}

TEST_F(ConstantsFileTest, LaterSourcesReplaceEarlierNames) {
    write_file(memory_file(), "1\n\n3\n");
    session.eval.variables_temporaires.set(U"RM3", U"33");
    session.eval.variables_temporaires.set(U"T", U"7");
    LoadedMaps maps = load("A=1\nA=2\nRM1=5\nT=8\nRSP_FS[x]=x\n");
    std::string order;
    for (const auto& [name, text] : maps.variables)
        order += to_utf8(name) + "=" + to_utf8(text) + " ";
    EXPECT_EQ(order, "A=2 RM1=1 T=7 RM3=33 ");
    ASSERT_TRUE(maps.functions.find(U"RSP_FS"));
    EXPECT_EQ(to_utf8(maps.functions.find(U"RSP_FS")->formula), "x");
}

TEST_F(ConstantsFileTest, AnyLineEndAndAByteOrderMarkAreAccepted) {
    LoadedMaps maps = load("\xEF\xBB\xBF"
                           "A=1\r\nB=2\rC=3\nD=4");
    std::string names;
    for (const auto& [name, text] : maps.variables) names += to_utf8(name) + to_utf8(text);
    EXPECT_EQ(names, "A1B2C3D4");
}

TEST_F(ConstantsFileTest, AMissingFileLeavesRegistersAndBuiltInFormulas) {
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

    write_file(constants_file(), "A=1\n");
    edit_variables(session, frontend);
    EXPECT_EQ(read_file(constants_file()), "A=1\n");
    EXPECT_TRUE(frontend.messages.empty());
}

TEST_F(ConstantsFileTest, TheSixLineFileWorksAndItsDefinitionsTakeEffectAtTheNextRequest) {
    edit_variables(session, frontend);
    evaluate(U"TxTVA_TR");
    EXPECT_EQ(std::get<double>(session.eval.result_stored), 0.1);
    evaluate(U"FonctionB[3]");
    EXPECT_EQ(std::get<BigInt>(session.eval.result_stored), 19);

    frontend.editor = [](const std::filesystem::path& file, EditorUse) {
        write_file(file, read_file(file) + "TxTVA_TN=5,5%\n");
        return EditorRun{true, 0, {}};
    };
    edit_variables(session, frontend);
    evaluate(U"TxTVA_TN");
    EXPECT_EQ(std::get<double>(session.eval.result_stored), 0.055);
}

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
