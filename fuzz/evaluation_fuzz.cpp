// A whole evaluation request on arbitrary text, in one session kept from input to input: the
// pre-check, constants, the sequence evaluator, the built-ins that stay inside the workspace,
// requests nested by EXP_LANCER, the display. Nothing may crash, overflow the stack or hang.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string_view>

#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "fuzz_workspace.h"

namespace {

orv::Session& session() {
    static orv::Session* s = [] {
        auto* created = new orv::Session(orv::fuzzing::temporary_root());
        orv::ensure_data_folder(created->begin_operation());
        std::ofstream(created->root / orv::constants_file())
            << "Taux=20%\nDouble[x]=x+x\nRec[n]=SI[n>0;Rec[n-1]+1;0]\n";
        std::ofstream(created->root / "soi.EXP") << "ABS[EXP_LANCER[\"soi.EXP\"]]";
        return created;
    }();
    return *s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Long inputs only slow the search: the limits they reach are tested on their own.
    if (size > 4096) return 0;
    orv::fuzzing::RefusingFrontend frontend;
    frontend.input = orv::from_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
    orv::bouton_evaluer(session(), frontend);
    return 0;
}
