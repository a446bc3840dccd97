// The FEC check on a file's bytes: header and layouts, quoted fields and line ends, dates and
// amounts in every form, entries, numbering, labels, and the list written from them. Anything but
// a crash is fine; the counts must always cover the listed lines.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fec/check/fec_check.h"
#include "fec/check/fec_check_report.h"

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte chooses the name, and whether the exercise's start is given.
    const uint8_t choice = size ? data[0] : 0;
    const std::string name = choice & 1 ? "123456782FEC20240229.txt" : "12345678FEC2023.TXT";
    std::optional<int32_t> start;
    if (choice & 2) start = 19358; // 2023-01-01
    FecCheckReport r = check_fec_bytes(name, bytes, start);
    (void)check_report_text(r);
    size_t listed[fec_check::RuleCount] = {};
    for (const FecCheckAnomaly& a : r.listed) ++listed[a.rule];
    for (int k = 0; k < fec_check::RuleCount; ++k)
        if (listed[k] > r.counts[k] || listed[k] > FecCheckReport::listed_per_rule) std::abort();
    return 0;
}
