// The constants-and-functions file on arbitrary bytes: its lines read, every constant resolved in
// order, the "Constantes" and "Fonctions" lists, then a request that calls the functions.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "fuzz_workspace.h"
#include "workspace/constants_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The request below calls the file's functions: their formulas pass the same refusal.
    if (orv::fuzzing::names_a_refused_builtin(
            orv::from_utf8(std::string_view(reinterpret_cast<const char*>(data), size))))
        return 0;
    static orv::Session session(orv::fuzzing::temporary_root());
    static const bool ready = (orv::ensure_data_folder(session.begin_operation()), true);
    (void)ready;
    const orv::Workspace ws = session.files_only();
    std::ofstream(ws.at(orv::constants_file()), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    orv::load_variables_from_file(ws);
    orv::load_functions_from_file(ws, session.catalogue());
    orv::fuzzing::RefusingFrontend frontend;
    frontend.input = U"1+1:FonctionB[2]:TxTVA_TR:a:b:F[1;2]";
    orv::bouton_evaluer(session, frontend);
    return 0;
}
