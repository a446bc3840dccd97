// A multi-FEC file (";" separated, UTF-8 or ISO-8859-1): header names, conversions of the
// amount, date and prefix columns, then the table those make.

#include <cstddef>
#include <cstdint>

#include "fec/fec_store.h"
#include "fuzz_files.h"

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MultiFecRead read = read_multifec_file(fuzz::put("multi.TXT", bytes));
    if (read.table) (void)liste_FEC(*read.table);
    return 0;
}
