/*
 * Drives the variable and expression editing operations through an external program rather than a
 * canned answer. The fixture gives the scripted frontend a callback into open_in_text_editor; each
 * test then writes a shell script, selects the settings file, calls one operation and checks the
 * files, input box or message left behind.
 */
#include "support/session_fixture.h"
#include "workspace/constants_file.h"
#include "workspace/expression_files.h"
#include "workspace/text_editor.h"

using namespace orv;
using namespace orv::testing;

namespace {

// The real editor path: settings file, argument vector, a program that runs until it is done.
struct TextEditorTest : WorkspaceTest {
    std::filesystem::path script;

    void SetUp() override {
        WorkspaceTest::SetUp();
        // Settings are loaded inside the callback, at the time of the edit, because each test
        // selects orvane.toml with ScopedSettings after SetUp has run.
        frontend.editor = [](const std::filesystem::path& file, EditorUse use) {
            return open_in_text_editor(file, use, load_settings());
        };
    }
    // A stand-in for the person: a shell script given the file as its last argument.
    void editor_script(const std::string& body, const std::string& settings_extra = "") {
        script = write_editor_script(dir, body, settings_extra);
    }
};

} // namespace

TEST_F(TextEditorTest, TheConfiguredEditorGetsTheFileAndIsWaitedFor) {
    // With --option configured the file arrives as $2; without it, as in the next test, it is $1.
    // The sleep precedes both writes, so a call that returned without waiting would find neither
    // args nor the added line.
    editor_script("sleep 0.2; printf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"; "
                  "printf 'TxTVA_TN=10%%\\n' >> \"$2\"",
                  ", \"--option\"");
    ScopedSettings settings(dir / "orvane.toml");
    edit_variables(session, frontend);
    EXPECT_EQ(read_file(dir / "args"), "--option|" + (dir / constants_file()).string() + "|");
    EXPECT_TRUE(
        read_file(constants_file()).ends_with("FonctionB[y]=FonctionA[y]+10\nTxTVA_TN=10%\n"));
    evaluate(U"TxTVA_TR");
    EXPECT_EQ(std::get<double>(session.eval.result_stored), 0.05);
}

TEST_F(TextEditorTest, EditingAnExpressionThroughTheScriptedEditor) {
    editor_script("printf 'SI[1>0;\"oui\";\"non\"]' > \"$1\"");
    ScopedSettings settings(dir / "orvane.toml");
    frontend.input = U"1+1";
    editer_exp(session, frontend);
    EXPECT_TRUE(frontend.messages.empty()) << last_message();
    EXPECT_EQ(to_utf8(frontend.input), "SI[1>0;\"oui\";\"non\"]");
    EXPECT_TRUE(session.workspace.expression_modifiee);
}

TEST_F(TextEditorTest, AnEditorEndingInFailureIsReported) {
    editor_script("exit 3");
    ScopedSettings settings(dir / "orvane.toml");
    frontend.input = U"1+1";
    editer_exp(session, frontend);
    EXPECT_EQ(last_message(), "Une erreur s'est produite : l'éditeur s'est terminé avec le code 3");
    EXPECT_EQ(frontend.input, Text(U"1+1"));
}
