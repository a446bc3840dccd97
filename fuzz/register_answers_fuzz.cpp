// Answers of the register services: whatever a server sends must give a record, a list of file
// names or a failure, never a crash, a hang or a name that leaves the SIREN folder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "company/detail/json_text_form.h"
#include "company/detail/rne_documents.h"
#include "company/detail/sirene.h"

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    if (std::optional<ordered_json> doc = parse_json(body)) {
        for (bool siret : {false, true}) {
            std::string why;
            if (auto record = build_sirene_record(*doc, siret, &why)) {
                if (record->names.size() != record->values.size()) __builtin_trap();
                (void)record_file_text(*record);
            }
        }
    }
    DocumentList list = read_document_list(body, "552100554");
    for (const RneDocument& d : list.documents)
        if (d.file_name.find('/') != std::string::npos ||
            d.file_name.find('\\') != std::string::npos)
            __builtin_trap();
    // A document written again must read back as JSON, wide whole numbers included.
    if (std::optional<std::string> rewritten = rewrite_bilan_saisi(body))
        if (!parse_json(*rewritten)) __builtin_trap();
    return 0;
}
