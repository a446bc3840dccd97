#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// All texts are UTF-8.
struct MailAttachment {
    std::string file_name; // the base name shown to the recipient
    std::string bytes;
};

struct MailMessage {
    std::string from;
    std::string subject;
    std::vector<std::string> to; // entries exactly as the user cut them, spaces kept
    std::vector<std::string> cc; // no "Cc" field when empty
    std::string recipient_separator = ", ";
    std::string body;
    std::vector<MailAttachment> attachments;
};

struct MimeText {
    std::string text; // CRLF line ends, ready for the DATA command
    std::optional<std::string> error;
};

// multipart/mixed: From, Subject, To, Cc in that order; a base64 UTF-8 text part, then one base64
// application/octet-stream part per attachment.
MimeText build_mime_message(const MailMessage& message);

// The address the envelope takes from an entry: the part in angle brackets when there is one,
// else the entry trimmed. An empty entry gives an empty address, which the server refuses.
std::string envelope_address(std::string_view entry);

// Line ends or other control characters in a header text would let it add header lines of its
// own; such an entry is refused rather than sent.
bool has_control_character(std::string_view text);

// What is wrong with a header text, in the words of the refusal: "un saut de ligne",
// "un caractère de contrôle", or nothing. A tab is white space a header may hold where
// `tab_allowed` (a subject), not in an address or a file name.
std::optional<std::string> header_text_fault(std::string_view text, bool tab_allowed);

} // namespace orv
