#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "session/operations.h"
#include "support/scripted_frontend.h"
#include "support/test_support.h"

namespace orv::testing {

// A fresh working directory with its data folder, a session and a scripted window.
struct WorkspaceTest : TempDirTest {
    Session session;
    ScriptedFrontend frontend;

    void SetUp() override {
        TempDirTest::SetUp();
        session.root = dir;
        ensure_data_folder(session.begin_operation());
    }

    // The workspace an operation of this session sees.
    Workspace ws() const { return session.begin_operation(); }

    // What "EVALUER" shows for this input box.
    std::string evaluate(const std::u32string& input) {
        frontend.input = input;
        frontend.line.clear();
        bouton_evaluer(session, frontend);
        return to_utf8(frontend.line);
    }
    std::string last_message() const {
        return frontend.messages.empty() ? "" : to_utf8(frontend.messages.back().text);
    }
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

} // namespace orv::testing
