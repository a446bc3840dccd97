#pragma once

#include <string>

#include "base/unicode.h"
#include "session/operations.h"
#include "support/workspace_fixture.h"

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

} // namespace orv::testing
