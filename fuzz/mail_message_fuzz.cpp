// Recipient entries, subjects and attachment names come from expressions and from files' names:
// whatever their bytes, the message must build or fail with a text, and the envelope address of
// an entry must hold no line end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mail/detail/mail_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size && fields.size() < 5; ++i) {
        if (data[i] == 0)
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(data[i]);
    }
    fields.resize(5);
    for (const std::string& f : fields) {
        std::string address = orv::envelope_address(f);
        if (!orv::has_control_character(f) && orv::has_control_character(address)) __builtin_trap();
    }
    if (orv::has_control_character(fields[1]) || orv::has_control_character(fields[2])) return 0;
    orv::MailMessage m;
    m.from = "expediteur@exemple.fr";
    m.subject = fields[0];
    m.to = {fields[1]};
    m.cc = {fields[2]};
    m.body = fields[3];
    m.attachments.push_back({fields[4], fields[3]});
    // Many entries: the folded To and Cc fields must stay within the 998 octets servers accept
    // whenever each entry alone does.
    for (int i = 0; i < 40; ++i) {
        m.to.push_back(fields[1]);
        m.cc.push_back(fields[2]);
    }
    orv::MimeText mime = orv::build_mime_message(m);
    if (!mime.error && mime.text.empty()) __builtin_trap();
    if (!mime.error && fields[1].size() < 400 && fields[2].size() < 400) {
        const std::string head = mime.text.substr(0, mime.text.find("\r\n\r\n"));
        bool in_list = false;
        for (size_t start = 0, end; start < head.size(); start = end + 2) {
            end = head.find("\r\n", start);
            if (end == std::string::npos) end = head.size();
            std::string_view line(head.data() + start, end - start);
            if (line.starts_with("To:") || line.starts_with("Cc:"))
                in_list = true;
            else if (!line.starts_with(" "))
                in_list = false;
            if (in_list && line.size() > 998) __builtin_trap();
        }
    }
    return 0;
}
