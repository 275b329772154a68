#pragma once
// The text helpers every layer shares: trimming, ASCII case, percent-decoding
// and the UTF-8 / Windows-1252 / UTF-16 encodings.
//
//     const std::string name = corvexa::Lower(corvexa::Trim(raw));
//     if (corvexa::EqualsIgnoringCase(scheme, "bearer")) ...
//     auto value = corvexa::PercentDecode(text, {.plusIsBlank = true});
//     if (!value) throw ...;   // a broken "%XX" escape
//
// Case changes touch ASCII letters only: accented letters of UTF-8 text stay
// as they are, whatever the process locale.
#include <optional>
#include <string>
#include <string_view>

namespace corvexa {

// What a trim removes at either end.
enum class Blanks {
    Whitespace,   // space, tab, CR and LF
    SpaceAndTab,  // the optional whitespace of HTTP header fields
    Controls,     // space and every control byte below it
};

std::string_view TrimView(std::string_view text, Blanks blanks = Blanks::Whitespace);
std::string Trim(std::string_view text, Blanks blanks = Blanks::Whitespace);
std::string TrimRight(std::string_view text, Blanks blanks = Blanks::Whitespace);
// True when the text holds nothing but blanks.
bool IsBlank(std::string_view text, Blanks blanks = Blanks::Whitespace);

char LowerAscii(char c);
char UpperAscii(char c);
std::string Lower(std::string_view text);
std::string Upper(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

// The value of a hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char c);

// The rules of one percent-decoder. Every decoder turns "%XX" into that byte
// and refuses a "%" without two hexadecimal digits after it.
struct PercentDecoding {
    bool plusIsBlank = false;         // form encoding: "+" stands for a blank
    bool doubledPercentIsOne = false; // "%%" stands for one "%"
};
// The decoded bytes, or nullopt for a broken escape. The bytes are not
// checked for UTF-8: a caller that needs text checks with IsValidUtf8.
std::optional<std::string> PercentDecode(std::string_view text, PercentDecoding rules = {});

// Decodes the UTF-8 sequence at `pos` into `codePoint` and moves `pos` past
// it; false (and `pos` unchanged) for a malformed, overlong or surrogate
// sequence. `pos` must be inside the text.
bool DecodeUtf8(std::string_view text, std::size_t& pos, char32_t& codePoint);
// The next code point at `pos` (inside the text); a malformed byte gives
// U+FFFD and advances by one.
char32_t NextCodePoint(std::string_view text, std::size_t& pos);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);
// Replaces every byte that is not part of well-formed UTF-8 with U+FFFD.
std::string RepairUtf8(std::string_view bytes);
// Appends a code point as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// The code point of a Windows-1252 byte (bytes the code page leaves
// undefined map to the code point of the same number).
char32_t Windows1252CodePoint(unsigned char byte);
// UTF-8 text to Windows-1252 bytes; characters the code page lacks, and
// malformed bytes, become "?".
std::string Utf8ToWindows1252(std::string_view utf8);
// Windows-1252 bytes to UTF-8.
std::string Windows1252ToUtf8(std::string_view bytes);
// Windows-1251 (Cyrillic) bytes to UTF-8.
std::string Windows1251ToUtf8(std::string_view bytes);
// Text of a single-byte Windows code page not named anywhere (old layout
// documents keep such texts) to UTF-8. Cyrillic (1251) when most letters above
// ASCII stand next to other such letters, as in Cyrillic words; Western
// (1252) otherwise, whose accented letters sit among ASCII ones. Text that is
// already valid UTF-8 is returned as it is.
std::string SingleByteTextToUtf8(std::string_view bytes);
// UTF-8 text to UTF-16 code units (surrogate pairs above U+FFFF); malformed
// bytes become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace corvexa
