// The settings an operation works with are those it read as it began: an edit of the settings
// file halfway through applies from the next operation on, in the window as in the core.

#include <gtest/gtest.h>

#include <cstdlib>

#include "session/session.h"
#include "support/test_support.h"

using namespace orv;

namespace {

struct OperationSettingsTest : TempDirTest {
    void TearDown() override {
        ::unsetenv("ORVANE_CONFIG");
        TempDirTest::TearDown();
    }
};

TEST_F(OperationSettingsTest, AnEditHalfwayAppliesFromTheNextOperation) {
    const std::filesystem::path file = dir / "orvane.toml";
    ::setenv("ORVANE_CONFIG", file.c_str(), 1);
    Session session(dir);
    write_file(file, "Editeur_texte = \"premier\"\nTexte_lien_infos = \"avant\"\n");
    const Workspace ws = session.begin_operation();
    write_file(file, "Editeur_texte = \"second\"\nTexte_lien_infos = \"après\"\n");
    EXPECT_EQ(session.operation_settings().text_editor, std::vector<std::string>{"premier"});
    EXPECT_EQ(ws.settings.text_editor, std::vector<std::string>{"premier"});
    EXPECT_EQ(session.operation_settings().Texte_lien_infos, "avant");
    session.begin_operation();
    EXPECT_EQ(session.operation_settings().Texte_lien_infos, "après");
}

} // namespace
