#pragma once

#include <filesystem>
#include <vector>

#include "base/workspace.h"
#include "engine/dispatcher.h"
#include "engine/eval_state.h"
#include "fec/fec_state.h"
#include "session/history.h"
#include "workspace/nested_requests.h"
#include "workspace/workspace_state.h"

// The session: everything that lives from one operation to the next.
namespace orv {

// Everything that outlives a single operation, made of the parts each family owns. The built-ins
// are bound to these parts, so a session is never copied or moved.
class Session {
  public:
    // An empty root stands for the process's working directory; the program passes it in full.
    explicit Session(std::filesystem::path root = {});
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::filesystem::path root; // chemin_Appli
    Options options;
    EvalState eval;
    WorkspaceState workspace;
    FecState fec;
    RequestHistory history;

    // What one operation works with: the root and the settings file as it is now.
    Workspace begin_operation() const;
    // The settings the running operation read as it started. What the window needs in the middle
    // of an operation (the text editor it starts) comes from here, so that an edit of the
    // settings file applies from the next operation on, never halfway through one.
    const Settings& operation_settings() const { return operation_settings_; }
    // The same without reading the settings file, for the operations run at every key press,
    // which read no setting.
    Workspace files_only() const { return {root, {}}; }

    const BuiltinTable& builtins() const { return builtins_; }
    // Requests running inside the current one (EXP_LANCER); 0 between operations.
    int nested_requests() const { return nested_requests_; }
    // The built-in part of the "Fonctions" list.
    const std::vector<Text>& catalogue() const { return catalogue_; }

  private:
    // EXP_LANCER's requests inside the running one.
    class Nested : public NestedRequests {
      public:
        explicit Nested(Session& session) : session_(session) {}
        bool admit() override;
        NestedRun run(Frontend& frontend) override;

      private:
        Session& session_;
    };
    friend void bouton_evaluer(Session& session, Frontend& frontend);

    mutable Settings operation_settings_;
    int nested_requests_ = 0;
    // Set when a nested request was refused, until the outermost request starts again.
    bool runaway_ = false;
    Nested nested_{*this};
    BuiltinTable builtins_;
    std::vector<Text> catalogue_;
};

// What "EVALUER" runs: the input box's text, evaluated, displayed and kept.
void bouton_evaluer(Session& session, Frontend& frontend);

} // namespace orv
