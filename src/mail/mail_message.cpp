#include "mail/detail/mail_message.h"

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

// Mail readers expect header lines of at most 78 characters, and servers refuse those past 998:
// a long list goes on over several lines, each new line beginning with a space, cut only between
// two entries so that the unfolded field reads as it was typed.
std::string joined_field(std::string_view name, const std::vector<std::string>& entries,
                         const std::string& separator) {
    constexpr size_t fold_at = 78;
    std::string field(name);
    field += ": ";
    size_t line_start = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string entry = header_entry(entries[i]);
        if (i == 0) {
            field += entry;
            continue;
        }
        // The separator's own spaces are where the line is cut: the fold adds no character to
        // the unfolded field.
        std::string_view mark = separator;
        while (!mark.empty() && mark.back() == ' ') mark.remove_suffix(1);
        std::string_view rest = std::string_view(separator).substr(mark.size());
        std::string_view body = entry;
        while (!body.empty() && body.front() == ' ') body.remove_prefix(1);
        const size_t lead = entry.size() - body.size() + rest.size();
        field += mark;
        // Room is kept for the separator that may follow the entry.
        if (field.size() - line_start + rest.size() + entry.size() + mark.size() > fold_at) {
            field += "\r\n";
            line_start = field.size();
            // At least one space begins a continued line; the entry's own leading spaces follow.
            field += std::string(std::max<size_t>(lead, 1), ' ');
            field += body;
        } else {
            field += rest;
            field += entry;
        }
    }
    return field + "\r\n";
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

std::optional<std::string> header_text_fault(std::string_view text, bool tab_allowed) {
    if (text.find_first_of("\r\n") != std::string_view::npos) return "un saut de ligne";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && !(c == '\t' && tab_allowed)) || c == 0x7F)
            return "un caractère de contrôle";
    }
    return std::nullopt;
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

        // vmime writes its English notice for mail readers without MIME wherever the body's
        // own prologue is empty; it would only puzzle a French reader, so the context has none.
        msg->getBody()->setPrologText("");
        msg->getBody()->setEpilogText("");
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
        vmime::generationContext context(vmime::generationContext::getDefaultContext());
        context.setPrologText("");
        context.setEpilogText("");
        msg->generate(context, stream);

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
