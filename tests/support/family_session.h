#pragma once

#include <filesystem>
#include <vector>

#include "base/settings.h"
#include "base/workspace.h"
#include "engine/dispatcher.h"
#include "engine/engine_builtins.h"
#include "engine/eval_state.h"

namespace orv {

// The parts of a session that the built-ins below it are handed, for the test programs of the
// layers under the session: the root, the options, the evaluation state, and the table of the
// language's built-ins followed by those of the families the program adds. Like a session, it is
// never copied, since the built-ins are bound to its parts.
class FamilySession {
  public:
    FamilySession() { add_builtins(engine_builtins()); }
    FamilySession(const FamilySession&) = delete;
    FamilySession& operator=(const FamilySession&) = delete;

    std::filesystem::path root;
    Options options;
    EvalState eval;

    // The root and the settings file as it is now, as a session's operation starts.
    Workspace begin_operation() const { return {root, load_settings()}; }
    const BuiltinTable& builtins() const { return builtins_; }
    // The signatures the "Fonctions" list offers, in the families' order.
    const std::vector<Text>& catalogue() const { return catalogue_; }

  protected:
    // A name kept without a function (a formula function the list offers) stays out of the table,
    // as the session's dispatch order leaves it out: calls of it reach the user's functions.
    void add_builtins(const std::vector<BuiltinEntry>& family) {
        for (const BuiltinEntry& entry : family) {
            if (entry.run) entries_.push_back(entry);
            if (!entry.signature.empty() &&
                (entry.run || fonctions_de_base2().contains(Text(entry.name))))
                catalogue_.emplace_back(entry.signature);
        }
        builtins_ = BuiltinTable(entries_);
    }

  private:
    std::vector<BuiltinEntry> entries_;
    BuiltinTable builtins_;
    std::vector<Text> catalogue_;
};

} // namespace orv
