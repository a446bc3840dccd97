/*
 * Launches real editor programs through the settings file and checks what is reported and what the
 * program receives. Each launching test first puts orvane.toml in place, then keeps a
 * ScopedSettings alive while load_settings() reads it. The last test needs no folder and checks
 * only which command is chosen.
 */
#include "base/unicode.h"
#include "support/workspace_fixture.h"
#include "workspace/constants_file.h"
#include "workspace/expression_files.h"
#include "workspace/text_editor.h"

using namespace orv;
using namespace orv::testing;

namespace {

// The real editor path: settings file, argument vector, a program that runs until it is done.
struct TextEditorTest : WorkspaceFolderTest {
    std::filesystem::path script;

    // A stand-in for the person: a shell script given the file as its last argument.
    void editor_script(const std::string& body, const std::string& settings_extra = "") {
        // Tests that call this go on to load orvane.toml without writing it, so the helper has to
        // produce the settings as well as the script.
        script = write_editor_script(dir, body, settings_extra);
    }
};

} // namespace

TEST_F(TextEditorTest, AMissingEditorProgramIsReported) {
    write_file(dir / "orvane.toml", "Editeur_texte = \"/nonexistent/editor\"\n");
    ScopedSettings settings(dir / "orvane.toml");
    EditorRun run = open_in_text_editor(constants_file(), EditorUse::plain, load_settings());
    EXPECT_FALSE(run.started);
    // The failure text names the program as configured, then the reason.
    EXPECT_EQ(to_utf8(run.failure),
              "impossible de lancer /nonexistent/editor : fichier ou dossier introuvable");
}

TEST_F(TextEditorTest, FileNamesAreNeverReadByAShell) {
    // The script copies the file it was given to "seen" beside itself, which lets the test read
    // back what reached it.
    editor_script("cat \"$1\" > \"$(dirname \"$0\")/seen\"");
    ScopedSettings settings(dir / "orvane.toml");
    // Split or expanded by a shell, this name would no longer arrive as one argument and `cat`
    // would not find the file.
    const std::filesystem::path odd = dir / "a b; touch pwned $(id).txt";
    write_file(odd, "contenu");
    EditorRun run = open_in_text_editor(odd, EditorUse::plain, load_settings());
    EXPECT_TRUE(run.started);
    EXPECT_EQ(read_file(dir / "seen"), "contenu");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(EditorCommand, TheSettingWinsOverThePlatformDefault) {
    Settings settings;
    settings.text_editor = {"mon-editeur", "--attendre"};
    // The whole vector is compared, so the setting's own arguments must be kept, in order, for
    // both uses.
    EXPECT_EQ(editor_command(settings, EditorUse::plain), settings.text_editor);
    EXPECT_EQ(editor_command(settings, EditorUse::expression), settings.text_editor);
}
