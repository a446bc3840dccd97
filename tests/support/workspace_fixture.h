#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/settings.h"
#include "base/workspace.h"
#include "base/workspace_paths.h"
#include "engine/eval_state.h"
#include "support/scripted_frontend.h"
#include "support/test_support.h"
#include "workspace/workspace_state.h"

namespace orv::testing {

// A fresh working directory with its data folder, for the workspace's own functions: the state a
// session would hand them, and a scripted window.
struct WorkspaceFolderTest : TempDirTest {
    EvalState eval;
    WorkspaceState workspace;
    ScriptedFrontend frontend;

    void SetUp() override {
        TempDirTest::SetUp();
        ensure_data_folder(ws());
    }

    // What an operation sees: this directory, and the settings file as it is now.
    Workspace ws() const { return {dir, load_settings()}; }
};

// Points ORVANE_CONFIG at a settings file for the lifetime of the object.
class ScopedSettings {
  public:
    explicit ScopedSettings(const std::filesystem::path& file) {
        if (const char* old = std::getenv("ORVANE_CONFIG")) previous_ = old;
        ::setenv("ORVANE_CONFIG", file.c_str(), 1);
    }
    ~ScopedSettings() {
        if (previous_)
            ::setenv("ORVANE_CONFIG", previous_->c_str(), 1);
        else
            ::unsetenv("ORVANE_CONFIG");
    }

  private:
    std::optional<std::string> previous_;
};

// A disk that fills up after `bytes` bytes of any file: the write fails half-way, as root too.
class ScopedFileSizeLimit {
  public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }

  private:
    rlimit previous_{};
    void (*previous_handler_)(int) = nullptr;
};

// A stand-in for the person's text editor: a shell script given the file as its last argument,
// named in the settings file of `dir`. Returns the script's path.
inline std::filesystem::path write_editor_script(const std::filesystem::path& dir,
                                                 const std::string& body,
                                                 const std::string& settings_extra = "") {
    const std::filesystem::path script = dir / "editeur.sh";
    write_file(script, "#!/bin/sh\n" + body + "\n");
    ::chmod(script.c_str(), 0755);
    write_file(dir / "orvane.toml",
               "Editeur_texte = [\"" + script.string() + "\"" + settings_extra + "]\n");
    return script;
}

} // namespace orv::testing
