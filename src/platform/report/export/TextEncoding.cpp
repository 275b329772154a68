/*
 * Decodes UTF-8 strictly, one code point per call, and builds the UTF-16 conversion on that
 * decoder, so malformed input turns into replacement characters instead of stopping an export; the
 * Windows-1252 conversion is passed on to the base library.
 */
#include "platform/report/export/TextEncoding.h"

#include "platform/base/JsonText.h"

namespace report::textencoding {

// The caller keeps `pos` inside the text: the first byte is read before any length is checked.
char32_t NextCodePoint(const std::string& text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(pos);
    if (first < 0x80) {
        ++pos;
        return first;
    }
    int length = 0;
    char32_t cp = 0;
    if ((first & 0xE0) == 0xC0) { length = 2; cp = first & 0x1F; }
    else if ((first & 0xF0) == 0xE0) { length = 3; cp = first & 0x0F; }
    else if ((first & 0xF8) == 0xF0) { length = 4; cp = first & 0x07; }
    else { ++pos; return 0xFFFD; }
    if (pos + static_cast<std::size_t>(length) > text.size()) { ++pos; return 0xFFFD; }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) { ++pos; return 0xFFFD; }
        cp = (cp << 6) | (next & 0x3F);
    }
    // Smallest value each sequence length may carry: C0 80 decodes to 0, below 0x80, so the
    // overlong form is refused.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++pos; return 0xFFFD; }
    pos += static_cast<std::size_t>(length);
    return cp;
}

std::string Utf8ToWindows1252(const std::string& text) { return corvexa::Utf8ToWindows1252(text); }

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = NextCodePoint(text, pos);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which gives the pair D83D DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

}  // namespace report::textencoding
