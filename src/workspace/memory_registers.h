#pragma once

#include <array>
#include <optional>

#include "base/frontend.h"
#include "base/workspace.h"
#include "engine/value.h"

// The memory registers RM1 to RM5 and their file.
namespace orv {

// What the memory area shows of one register: RMn enabled with the register's text beside it, or
// disabled with "(Vide)".
struct RegisterState {
    bool enabled = false;
    Text label = U"(Vide)";
};
using RegisterStates = std::array<RegisterState, 5>;

// Start-up: creates "MEMOIRES.ORV" empty when missing and reads the five registers.
RegisterStates initialize_memory_buttons(const Workspace& ws);

// Mn: the stored result's text form into line n (1 to 5), the other lines kept. Nothing when there
// is no last result, or when the file could not be written (an error box then says why, and the
// file is left as it was). The window refreshes its lists after a store.
std::optional<RegisterState> save_to_memory(const Workspace& ws, const Value& result_stored,
                                            Frontend& frontend, int n);

// RMn: the register's trimmed text, to insert at the input box's cursor; nothing when empty.
std::optional<Text> recall_from_memory(const Workspace& ws, int n);

// "RAZ M": exactly five empty lines. Nothing when the file could not be written (an error box
// says why).
std::optional<RegisterStates> clear_memory(const Workspace& ws, Frontend& frontend);

} // namespace orv
