#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/value.h"

// The workspace family's part of the session.
namespace orv {

// A text file held open by the FTXT built-ins (workspace/text_files.h).
struct OpenTextFile;

// What the workspace family keeps between operations: the text files the expression holds open
// and the expression being worked on.
struct WorkspaceState {
    // Identifier (compared as a value) to open file; files stay open across requests.
    std::vector<std::pair<Value, std::shared_ptr<OpenTextFile>>> FTXT_ouverts;
    Text fichier_expression_en_cours = U"EXP_SANS_NOM";
    bool expression_modifiee = false;
    // The state file could not be written last time: said once, not at every key press. Only the
    // reporting's memory, hence writable where the state is only read.
    mutable bool state_save_failed = false;
};

} // namespace orv
