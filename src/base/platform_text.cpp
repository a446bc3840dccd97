/*
 * Converts texts between UTF-32 and the bytes of the platform's encoding. On Windows each
 * direction passes through UTF-16, because the system's code page functions take and give wide
 * characters; elsewhere the same three functions are thin calls to the UTF-8 helpers. The strict
 * and the lossy encoder share one worker there, and differ only in whether a replaced character
 * counts as a failure.
 */
#include "base/platform_text.h"

#include <cerrno>
#include <cstring>

#include "base/file_io.h"
#include "base/unicode.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace orv {

Text with_platform_line_ends(std::u32string_view text) {
#ifdef _WIN32
    Text out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR is added only where none stands already, so mixed text comes out uniform:
        // "a\nb\r\nc" becomes "a\r\nb\r\nc".
        if (text[i] == U'\n' && (i == 0 || text[i - 1] != U'\r')) out.push_back(U'\r');
        out.push_back(text[i]);
    }
    return out;
#else
    return Text(text);
#endif
}

#ifdef _WIN32

namespace {

std::wstring to_wide(std::u32string_view text) {
    std::wstring wide;
    for (char32_t c : text) {
        // Above U+FFFF a character takes two UTF-16 units: U+1F600 less 0x10000 is 0xF600, whose
        // upper bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            wide.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(c));
        }
    }
    return wide;
}

std::optional<std::string> wide_to_ansi(const std::wstring& wide, bool lossy) {
    if (wide.empty()) return std::string();
    BOOL used_default = FALSE;
    // The first call only measures, the second fills. Without WC_NO_BEST_FIT_CHARS, Windows would
    // swap in a lookalike character and the strict caller would not learn of the loss.
    int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                   static_cast<int>(wide.size()), nullptr, 0, "?",
                                   lossy ? nullptr : &used_default);
    if (size <= 0) return std::nullopt;
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                        out.data(), size, "?", lossy ? nullptr : &used_default);
    if (used_default) return std::nullopt;
    return out;
}

} // namespace

std::optional<std::string> encode_platform(std::u32string_view text) {
    return wide_to_ansi(to_wide(text), false);
}

std::string encode_platform_lossy(std::u32string_view text) {
    return wide_to_ansi(to_wide(text), true).value_or(std::string());
}

std::optional<Text> decode_platform(std::string_view bytes) {
    // An empty input is answered here, since the system call returns 0 for it, which the test
    // below takes for a failure.
    if (bytes.empty()) return Text();
    int size = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(),
                                   static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                        wide.data(), size);
    Text out;
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t c = static_cast<char16_t>(wide[i]);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) {
            // The inverse of the split in to_wide: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200
            // = U+1F600. The increment skips the second unit, which would otherwise be written
            // again.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(wide[++i]) - 0xDC00);
        }
        out.push_back(c);
    }
    return out;
}

#else

std::optional<std::string> encode_platform(std::u32string_view text) { return to_utf8(text); }

std::string encode_platform_lossy(std::u32string_view text) { return to_utf8(text); }

std::optional<Text> decode_platform(std::string_view bytes) { return decode_utf8_strict(bytes); }

#endif

Text system_error_text(int errnum) { return from_utf8(file_error_reason(errnum)); }

} // namespace orv
