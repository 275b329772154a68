#pragma once
// UTF-8 decoding and the single-byte and UTF-16 encodings the exports write.
#include <cstdint>
#include <string>

namespace report::textencoding {

// Next code point of UTF-8 text at `pos` (advanced past it); malformed
// bytes give U+FFFD and advance by one.
char32_t NextCodePoint(const std::string& text, std::size_t& pos);

// Windows-1252 bytes; characters the code page lacks become "?".
std::string Utf8ToWindows1252(const std::string& text);

// UTF-16LE code units (surrogate pairs outside the BMP).
std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace report::textencoding
