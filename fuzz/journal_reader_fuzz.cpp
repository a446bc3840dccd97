// The calculation journal read back for the history: any bytes, any encoding, any layout.

#include <cstddef>
#include <cstdint>

#include "workspace/journal_reader.h"

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t characters = 0;
    for (const JournalEntry& entry : read_journal_entries(bytes))
        characters += entry.expression.size() + entry.result.size();
    // Every entry is made of the file's own characters: never more than the file holds.
    if (characters > size) __builtin_trap();
    return 0;
}
