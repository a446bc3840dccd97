// The mail identifiers file is written by the user in any editor: any bytes must give settings
// or the reading message, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mail/detail/mail_identifiers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    orv::MailIdentifiers ids = orv::parse_identifiants_mel(bytes, U"f.txt");
    if (ids.error && !ids.settings.empty()) __builtin_trap();
    return 0;
}
