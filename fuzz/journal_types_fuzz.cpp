// The journal types file ("FEC_JOURNAUX.ORV"): UTF-8 check, header columns, quoted fields.

#include <cstddef>
#include <cstdint>

#include "fec/load/journal_types.h"
#include "fuzz_files.h"

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    JournalTypes types;
    bool present = false;
    (void)read_journal_types(fuzz::put("FEC_JOURNAUX.ORV", bytes), "123456789", types, present);
    return 0;
}
