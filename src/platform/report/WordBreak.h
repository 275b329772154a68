#pragma once
// Which words break only at the blanks around them. The band engine's text
// measurer and the PDF renderer's fast path both wrap such words themselves,
// so they must classify words identically: this is their one definition.
#include <cstddef>
#include <string_view>

namespace report::wordbreak {

// Latin letters (with accents), digits, ª and º.
inline bool IsPlainWordChar(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    if (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) return true;
    return c == 0xAA || c == 0xBA;
}

inline bool IsTrailingPunctuation(char32_t c) {
    return c == ',' || c == '.' || c == ';' || c == ':' || c == '!' || c == '?' || c == ')';
}

// The code point at `pos` (U+FFFD for a broken sequence); `pos` moves past it.
inline char32_t DecodeAt(std::string_view text, std::size_t& pos) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = b(pos);
    if (first < 0x80) { ++pos; return first; }
    int length = (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : (first & 0xF8) == 0xF0 ? 4 : 1;
    if (length == 1 || pos + static_cast<std::size_t>(length) > text.size()) { ++pos; return 0xFFFD; }
    char32_t cp = first & (0xFF >> (length + 1));
    for (int i = 1; i < length; ++i) cp = (cp << 6) | (b(pos + static_cast<std::size_t>(i)) & 0x3F);
    pos += static_cast<std::size_t>(length);
    return cp;
}

// An optional "(", plain word characters, then only trailing punctuation.
inline bool IsSimpleWord(std::string_view word) {
    std::size_t pos = 0;
    bool first = true;
    while (pos < word.size()) {
        const char32_t c = DecodeAt(word, pos);
        if (IsPlainWordChar(c) || (first && c == '(')) { first = false; continue; }
        if (!IsTrailingPunctuation(c) || first) return false;
        while (pos < word.size())
            if (!IsTrailingPunctuation(DecodeAt(word, pos))) return false;
    }
    return true;
}

}  // namespace report::wordbreak
