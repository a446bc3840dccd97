// The renumbering's FEC reader on arbitrary bytes: encoding detection, quoted fields, the
// header's columns, short and long records, amounts. Nothing may crash or read out of bounds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fec/renum/fec_renum.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the separator, as the header check would have found it.
    const char separator = data[0] & 1 ? '|' : '\t';
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    orv::RenumFile file;
    orv::RenumFailure failure;
    if (!orv::parse_renum_file(orv::decode_fec_text(bytes), separator, "fuzz.txt", file, failure))
        return 0;
    orv::RenumColumns cols{};
    if (!orv::find_renum_columns(file, "fuzz.txt", cols, failure)) return 0;
    std::vector<orv::RenumRecord> records(file.records());
    for (size_t r = 0; r < records.size(); ++r) records[r].record = static_cast<uint32_t>(r);
    if (!orv::RENUM_FEC_convertir_champs_en_float(file, cols, records, "fuzz.txt", failure))
        return 0;
    orv::RENUM_FEC_calculer_solde_progressif(records);
    orv::RENUM_FEC_modifier_champs_ecriturenum(records, 1);
    return 0;
}
