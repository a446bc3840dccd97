/*
 * Checks how an expression file is loaded into the input box, and how the current file name and
 * its modified flag survive a restart through a small JSON state file. Loading either replaces the
 * box with the file's exact text or reports an error and leaves the box alone. The state tests
 * write or read that JSON and compare it with a WorkspaceState.
 */
#include <algorithm>

#include "base/file_io.h"
#include "base/unicode.h"
#include "support/workspace_fixture.h"
#include "workspace/expression_files.h"

using namespace orv;
using namespace orv::testing;

namespace {

struct ExpressionFilesTest : WorkspaceFolderTest {
    std::string state_file() { return read_file(expression_state_file()); }
};

} // namespace

TEST_F(ExpressionFilesTest, LoadingReplacesTheBoxExactly) {
    // The mixed line ends and the space before the last one show that loading neither normalises
    // nor trims.
    write_file("e.EXP", "1+1\r\n2 \n");
    frontend.input = U"old";
    ExpressionLoad loaded = charger_expression(ws(), frontend, U"e.EXP");
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(to_utf8(loaded.message), "Expression chargée.");
    EXPECT_EQ(to_utf8(frontend.input), "1+1\r\n2 \n");

    // These rows run after a successful load, so the box must still hold that text after each
    // failure. The empty path falls back to EXPRESSION_EN_COURS.EXP in the data folder, as its
    // message shows.
    const struct {
        const char32_t* path;
        const char* message;
    } failures[] = {
        {U"absent.EXP", "Erreur : Le fichier absent.EXP n'existe pas."},
        {U"", "Erreur : Le fichier Données ORV/EXPRESSION_EN_COURS.EXP n'existe pas."},
        {U"Données ORV", "Erreur lors du chargement de l'expression : c'est un dossier"},
        {U"bad.EXP", "Erreur lors du chargement de l'expression : le fichier n'est pas en UTF-8"},
    };
    // The byte 0xFF never occurs in UTF-8, so this file exists but can't be decoded.
    write_file("bad.EXP", "\xFF\xFE");
    for (const auto& f : failures) {
        ExpressionLoad l = charger_expression(ws(), frontend, f.path);
        EXPECT_TRUE(l.error);
        EXPECT_EQ(to_utf8(l.message), f.message);
        EXPECT_EQ(to_utf8(frontend.input), "1+1\r\n2 \n");
    }
}

TEST_F(ExpressionFilesTest, StateFileLayout) {
    workspace.fichier_expression_en_cours = U"/home/léa/Budget 2024.EXP";
    workspace.expression_modifiee = true;
    EXPECT_FALSE(sauvegarder_nom_exp(ws(), workspace));
    // The comparison is byte for byte: four-space indent, "é" left unescaped and no line end after
    // the closing brace.
    EXPECT_EQ(state_file(), "{\n"
                            "    \"fichier_expression_en_cours\": \"/home/léa/Budget 2024.EXP\",\n"
                            "    \"expression_modifiee\": true\n"
                            "}");
    // A fresh state ensures that the values compared below come from the file.
    WorkspaceState restarted;
    charger_nom_exp(ws(), restarted);
    EXPECT_EQ(restarted.fichier_expression_en_cours, workspace.fichier_expression_en_cours);
    EXPECT_TRUE(restarted.expression_modifiee);
}

TEST_F(ExpressionFilesTest, StateFileReadingFallsBackToDefaults) {
    // Each key falls back by itself when it is absent or has the wrong type, so a lone modified
    // flag is still honoured. Text cut off in the middle is dropped whole: the name "x" is
    // complete there, yet the default is expected.
    const struct {
        const char* content; // nullptr: no file
        const char* name;
        bool modified;
    } cases[] = {
        {nullptr, "EXP_SANS_NOM", false},
        {"{\"expression_modifiee\": true}", "EXP_SANS_NOM", true},
        {"{\"fichier_expression_en_cours\": \"C:/a/B.EXP\"}", "C:/a/B.EXP", false},
        {"{\"fichier_expression_en_cours\": \"x\", \"expression_modifiee\": tr", "EXP_SANS_NOM",
         false},
        {"[1, 2]", "EXP_SANS_NOM", false},
        {"{\"fichier_expression_en_cours\": 3, \"expression_modifiee\": \"oui\"}", "EXP_SANS_NOM",
         false},
    };
    for (const auto& c : cases) {
        // Without the removal, the file of an earlier row would still be there for a row that
        // wants none.
        std::filesystem::remove(expression_state_file());
        if (c.content) write_file(expression_state_file(), c.content);
        WorkspaceState s;
        // The state starts with values that differ from the expected ones, so a reader that leaves
        // a field untouched fails instead of passing by luck.
        s.fichier_expression_en_cours = U"stale";
        s.expression_modifiee = !c.modified;
        charger_nom_exp(ws(), s);
        EXPECT_EQ(to_utf8(s.fichier_expression_en_cours), c.name) << (c.content ? c.content : "");
        EXPECT_EQ(s.expression_modifiee, c.modified) << (c.content ? c.content : "");
    }
}
