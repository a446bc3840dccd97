// The FEC loader on a file's bytes: header recognition, quoted fields, short and long lines,
// amounts, dates, account prefixes, the derived columns. Anything but a crash is fine.

#include <cstddef>
#include <cstdint>

#include "fec/load/fec_loader.h"
#include "fuzz_files.h"

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::put("123456789FEC20231231.txt", bytes);
    Workspace ws;
    ws.root = fuzz::own_folder();
    PrepareOutcome out =
        prepare_fec(ws, U"123456789FEC20231231.txt", Text(U"v1"), ws.at("absent-FEC_JOURNAUX.ORV"));
    if (out.fec) (void)anomalies_text(out.fec->anomalies);
    return 0;
}
