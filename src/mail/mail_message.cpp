#include "mail/mail_message.h"

#include <mutex>
#include <vmime/contentDispositionField.hpp>
#include <vmime/contentTypeField.hpp>
#include <vmime/platforms/posix/posixHandler.hpp>
#include <vmime/vmime.hpp>

#include "base/unicode.h"

namespace orv {

namespace {

void ensure_platform() {
    static std::once_flag once;
    std::call_once(once,
                   [] { vmime::platform::setHandler<vmime::platforms::posix::posixHandler>(); });
}

bool is_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

const vmime::charset utf8_charset() { return vmime::charset(vmime::charsets::UTF_8); }

// A header text as one word: split into ASCII and encoded words, the spaces between them would
// be read back doubled or lost; one word comes back exactly as written.
vmime::text one_word(const std::string& s) {
    return vmime::text(
        vmime::word(s, is_ascii(s) ? vmime::charset(vmime::charsets::US_ASCII) : utf8_charset()));
}

// An entry as it goes into To or Cc. ASCII entries go as typed, spaces included; an entry with
// a non-ASCII display name has the name written as encoded words, around the same address.
std::string header_entry(const std::string& entry) {
    if (is_ascii(entry)) return entry;
    size_t lead = entry.find_first_not_of(" \t");
    size_t tail = entry.find_last_not_of(" \t");
    std::string core = entry.substr(lead, tail - lead + 1);
    std::string address = envelope_address(core);
    std::string name = core;
    if (size_t open = core.rfind('<'); open != std::string::npos) name = core.substr(0, open);
    Text trimmed_name = trim(from_utf8(name));
    if (trimmed_name.size() >= 2 && trimmed_name.front() == U'"' && trimmed_name.back() == U'"')
        trimmed_name = trimmed_name.substr(1, trimmed_name.size() - 2);
    std::string encoded;
    if (!trimmed_name.empty() && address != core) {
        vmime::mailbox mailbox(one_word(to_utf8(trimmed_name)), vmime::emailAddress(address));
        vmime::utility::outputStreamStringAdapter out(encoded);
        vmime::generationContext ctx;
        ctx.setMaxLineLength(vmime::lineLengthLimits::infinite);
        mailbox.generate(ctx, out);
    } else {
        // A bare address with non-ASCII characters: there is no encoded form of an address.
        encoded = core;
    }
    return entry.substr(0, lead) + encoded + entry.substr(tail + 1);
}

std::string joined_field(std::string_view name, const std::vector<std::string>& entries,
                         const std::string& separator) {
    std::string line(name);
    line += ": ";
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) line += separator;
        line += header_entry(entries[i]);
    }
    return line + "\r\n";
}

vmime::shared_ptr<vmime::bodyPart> base64_part(const vmime::mediaType& type,
                                               const std::string& bytes) {
    auto part = vmime::make_shared<vmime::bodyPart>();
    part->getHeader()->ContentType()->setValue(type);
    part->getHeader()->ContentTransferEncoding()->setValue(
        vmime::encoding(vmime::encodingTypes::BASE64));
    part->getBody()->setContents(vmime::make_shared<vmime::stringContentHandler>(bytes));
    return part;
}

// Where a header field ends in generated text: after its line and any folded continuation.
size_t end_of_field(const std::string& text, size_t start) {
    size_t pos = start;
    for (;;) {
        size_t eol = text.find("\r\n", pos);
        if (eol == std::string::npos) return text.size();
        pos = eol + 2;
        if (pos >= text.size() || (text[pos] != ' ' && text[pos] != '\t')) return pos;
    }
}

} // namespace

bool has_control_character(std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

std::string envelope_address(std::string_view entry) {
    size_t open = entry.rfind('<');
    if (open != std::string_view::npos) {
        size_t close = entry.find('>', open);
        if (close != std::string_view::npos) entry = entry.substr(open + 1, close - open - 1);
    }
    size_t first = entry.find_first_not_of(" \t");
    if (first == std::string_view::npos) return "";
    size_t last = entry.find_last_not_of(" \t");
    return std::string(entry.substr(first, last - first + 1));
}

MimeText build_mime_message(const MailMessage& m) {
    try {
        ensure_platform();
        auto msg = vmime::make_shared<vmime::message>();
        vmime::shared_ptr<vmime::header> header = msg->getHeader();
        header->From()->setValue(vmime::mailbox(vmime::emailAddress(m.from)));
        header->Subject()->setValue(one_word(m.subject));
        header->Date()->setValue(vmime::datetime::now());
        header->MimeVersion()->setValue(std::string("1.0"));
        header->ContentType()->setValue(vmime::mediaType("multipart", "mixed"));

        // The English notice for mail readers without MIME would only puzzle a French reader.
        msg->getBody()->setPrologText("");
        auto body = base64_part(vmime::mediaType("text", "plain"), m.body);
        vmime::dynamicCast<vmime::contentTypeField>(body->getHeader()->ContentType())
            ->setCharset(vmime::charset("utf-8"));
        msg->getBody()->appendPart(body);
        for (const MailAttachment& a : m.attachments) {
            auto part = base64_part(vmime::mediaType("application", "octet-stream"), a.bytes);
            auto disposition = vmime::dynamicCast<vmime::contentDispositionField>(
                part->getHeader()->ContentDisposition());
            disposition->setValue(
                vmime::contentDisposition(vmime::contentDispositionTypes::ATTACHMENT));
            disposition->setFilename(vmime::word(a.file_name, utf8_charset()));
            msg->getBody()->appendPart(part);
        }

        MimeText out;
        vmime::utility::outputStreamStringAdapter stream(out.text);
        msg->generate(stream);

        // vmime rewrites addresses in its own way; the recipients' entries must reach the
        // header as the user typed them, so To and Cc are placed after Subject here.
        size_t subject = out.text.find("\r\nSubject:");
        size_t at = subject == std::string::npos ? 0 : end_of_field(out.text, subject + 2);
        std::string fields = joined_field("To", m.to, m.recipient_separator);
        if (!m.cc.empty()) fields += joined_field("Cc", m.cc, m.recipient_separator);
        out.text.insert(at, fields);
        return out;
    } catch (const std::exception& e) {
        return {{}, std::string("message impossible à construire (") + e.what() + ")"};
    }
}

} // namespace orv
