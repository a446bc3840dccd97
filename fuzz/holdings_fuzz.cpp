// The holdings file of CALC_POURCINT: any bytes give holdings or a message, and any holdings give
// interests or a message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "company/detail/ownership.h"

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HoldingsRead read = read_holdings(bytes, U"portefeuille.TXT");
    if (read.failure || read.holdings.empty()) return 0;
    for (const Text& mother : {read.holdings.front().holder, Text(U"X"), Text(U"absente")}) {
        InterestsResult r = compute_interests(read.holdings, mother);
        if (!r.failure) (void)interests_file_text(r.rows);
    }
    return 0;
}
