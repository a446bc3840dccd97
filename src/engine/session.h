#pragma once

#include <filesystem>

#include "engine/ordered_map.h"
#include "engine/value.h"

namespace orv {

// The four check boxes of the window; never saved, every start begins with these values.
struct Options {
    bool use_two_decimals = true;
    bool use_thousand_separator = true;
    bool stay_on_top = false;
    bool enable_logging = true;
};

// Everything that outlives a single call. Tests make their own, in their own working directory.
struct Session {
    Value result_stored;
    Value last_valid_result;
    VariableTexts variables_temporaires;
    Options options;
    std::filesystem::path chemin_Appli = std::filesystem::current_path();
};

class Frontend;

// What one evaluation carries down through nested calls.
struct Context {
    Session &session;
    Frontend &frontend;
    int depth = 0;
};

} // namespace orv
