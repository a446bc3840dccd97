/*
 * Checks where the settings file is looked for, how the text editor command is read from it, and
 * that loading follows the disk. The path depends on environment variables, which belong to the
 * whole process, so tests change them through a ScopedEnv that restores them on leaving the scope.
 * File tests point the configuration variables into their own temporary folder, which keeps the
 * settings of the person running them out of the results.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "base/settings.h"
#include "support/test_support.h"

using namespace orv;

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnv {
  public:
    // Remembers the value found at the first call for a name; later calls must not overwrite it,
    // or the destructor would restore a value set by the test. A null value unsets the variable.
    void set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Runs on early returns too, so a failed ASSERT does not leak variables into the next test.
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    // An empty optional means the variable did not exist, which differs from existing with an
    // empty value.
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace

TEST(SettingsPath, ExplicitThenXdgThenHome) {
    // nullptr leaves a variable unset. An empty ORVANE_CONFIG or XDG_CONFIG_HOME counts as unset,
    // and the search moves on to the next source.
    const struct {
        const char* config;
        const char* xdg;
        const char* home;
        const char* path;
    } cases[] = {
        {"/tmp/x.toml", "/xdg", "/home/u", "/tmp/x.toml"},
        {"", "/xdg", "/home/u", "/xdg/orvane/orvane.toml"},
        {nullptr, "/xdg", "/home/u", "/xdg/orvane/orvane.toml"},
        {nullptr, "", "/home/u", "/home/u/.config/orvane/orvane.toml"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/orvane/orvane.toml"},
    };
    for (const auto& c : cases) {
        ScopedEnv env;
        env.set("ORVANE_CONFIG", c.config);
        env.set("XDG_CONFIG_HOME", c.xdg);
        env.set("HOME", c.home);
        EXPECT_EQ(settings_path(), std::filesystem::path(c.path));
    }
}

TEST(SettingsParse, TextEditorCommand) {
    // An array with one entry that is not a string is dropped whole, since a command missing an
    // argument would be a different command. A plain string stays one word, spaces included, and
    // the key counts at the top level only, not under a section.
    const struct {
        const char* toml;
        std::vector<std::string> editor;
    } cases[] = {
        {"", {}},
        {"Editeur_texte = \"/opt/Mon Editeur/bin/edit\"", {"/opt/Mon Editeur/bin/edit"}},
        {"Editeur_texte = [\"kate\", \"--block\"]", {"kate", "--block"}},
        {"Editeur_texte = \"\"", {}},
        {"Editeur_texte = []", {}},
        {"Editeur_texte = [\"kate\", 3]", {}},
        {"Editeur_texte = 12", {}},
        {"Autre = 1\n[section]\nEditeur_texte = \"x\"", {}},
        {"Editeur_texte = [\"kate\"", {}}, // not TOML: the whole file is ignored
    };
    for (const auto& c : cases) EXPECT_EQ(parse_settings(c.toml).text_editor, c.editor) << c.toml;
}

struct SettingsFileTest : TempDirTest {};

TEST_F(SettingsFileTest, AMissingFileGivesTheDefaults) {
    ScopedEnv env;
    env.set("ORVANE_CONFIG", (dir / "absent.toml").c_str());
    EXPECT_TRUE(load_settings().text_editor.empty());
    env.set("ORVANE_CONFIG", nullptr);
    // The folder exists but holds no orvane/orvane.toml, so this covers the second way of finding
    // nothing.
    env.set("XDG_CONFIG_HOME", dir.c_str());
    EXPECT_TRUE(load_settings().text_editor.empty());
}

TEST_F(SettingsFileTest, TheFileIsReadAtEachCall) {
    ScopedEnv env;
    env.set("ORVANE_CONFIG", nullptr);
    env.set("XDG_CONFIG_HOME", dir.c_str());
    std::filesystem::create_directories(dir / "orvane");
    write_file(dir / "orvane/orvane.toml", "Editeur_texte = \"a\"\n");
    EXPECT_EQ(load_settings().text_editor, std::vector<std::string>{"a"});
    // Same path, new content: a cached first result would make the next check fail.
    write_file(dir / "orvane/orvane.toml", "Editeur_texte = [\"b\", \"-w\"]\n");
    EXPECT_EQ(load_settings().text_editor, (std::vector<std::string>{"b", "-w"}));
}
