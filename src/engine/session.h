#pragma once

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "engine/ordered_map.h"
#include "engine/value.h"

namespace orv {

class FecTable; // fec/fec_table.h: the engine never needs its inside

// The four check boxes of the window; never saved, every start begins with these values.
struct Options {
    bool use_two_decimals = true;
    bool use_thousand_separator = true;
    bool stay_on_top = false;
    bool enable_logging = true;
};

// A text file held open by the FTXT built-ins (workspace/text_files.h).
struct OpenTextFile;

// Everything that outlives a single call. Tests make their own, in their own working directory.
struct Session {
    Value result_stored;
    Value last_valid_result;
    VariableTexts variables_temporaires;
    // The loaded entries; created on first use, so a session that never loads a FEC holds none.
    std::shared_ptr<FecTable> multifec;
    Options options;
    std::filesystem::path chemin_Appli = std::filesystem::current_path();
    // Identifier (compared as a value) to open file; files stay open across requests.
    std::vector<std::pair<Value, std::shared_ptr<OpenTextFile>>> FTXT_ouverts;
    Text fichier_expression_en_cours = U"EXP_SANS_NOM";
    bool expression_modifiee = false;
    // Evaluation requests started by EXP_LANCER inside one another, to stop a file that runs
    // itself.
    int nested_requests = 0;
};

class Frontend;

// What one evaluation carries down through nested calls.
struct Context {
    Session& session;
    Frontend& frontend;
    int depth = 0;
};

} // namespace orv
