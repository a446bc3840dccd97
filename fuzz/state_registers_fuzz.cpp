// The files read back at start-up and by the register buttons, on arbitrary bytes: the first
// byte picks the state file (JSON of the current expression) or the registers file, which is
// then read as the five buttons, recalled, written into and read as constants RMn.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "base/workspace_paths.h"
#include "fuzz_workspace.h"
#include "workspace/expression_files.h"
#include "workspace/memory_registers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static orv::Session session(orv::fuzzing::temporary_root());
    static const bool ready = (orv::ensure_data_folder(session.begin_operation()), true);
    (void)ready;
    const orv::Workspace ws = session.files_only();
    const bool state_file = data[0] & 1;
    const std::filesystem::path file =
        ws.at(state_file ? orv::expression_state_file() : orv::memory_file());
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    orv::fuzzing::RefusingFrontend frontend;
    if (state_file) {
        orv::WorkspaceState state;
        orv::charger_nom_exp(ws, state);
        orv::mettre_a_jour_nom_expression(ws, state);
        return 0;
    }
    orv::initialize_memory_buttons(ws);
    for (int n = 1; n <= 6; ++n) orv::recall_from_memory(ws, n);
    frontend.input = U"RM1+RM2:RM3:RM5";
    orv::bouton_evaluer(session, frontend);
    orv::save_to_memory(ws, orv::BigInt(7), frontend, 3);
    return 0;
}
