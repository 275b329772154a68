/*
 * Trims, compares and percent-decodes text, and converts between UTF-8, UTF-16 and two Windows
 * code pages. DecodeUtf8 is the strict core: it either consumes one whole valid character or
 * changes nothing, and its callers decide what a bad byte becomes. The single-byte conversions map
 * each byte to a code point and encode it with AppendUtf8. Case handling covers ASCII letters
 * only, so the bytes of accented characters pass unchanged.
 */
#include "platform/base/Text.h"

namespace corvexa {

namespace {

// The cast under Controls keeps bytes from 0x80 up from being negative as char and so passing for
// blanks.
bool IsBlankChar(char c, Blanks blanks) {
    switch (blanks) {
        case Blanks::Whitespace: return c == ' ' || c == '\t' || c == '\r' || c == '\n';
        case Blanks::SpaceAndTab: return c == ' ' || c == '\t';
        case Blanks::Controls: return static_cast<unsigned char>(c) <= ' ';
    }
    return false;
}

// Windows-1252 code points of bytes 0x80..0x9F; 0 where the code page has none.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Windows-1251 code points of bytes 0x80..0xBF; 0 where the code page has
// none. Bytes 0xC0..0xFF are U+0410..U+044F in order.
constexpr char32_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0,      0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// Gives a value for any byte: 0x98, which the table leaves empty, becomes U+0098. In the upper
// range 0xE0 gives 0x0410 + 0x20 = U+0430.
char32_t Windows1251CodePoint(unsigned char byte) {
    if (byte >= 0xC0) return 0x0410 + (byte - 0xC0);
    if (byte >= 0x80) {
        const char32_t cp = kCp1251High[byte - 0x80];
        return cp ? cp : byte;
    }
    return byte;
}

// A byte above ASCII that is a letter in Windows-1251 (in 1252 these are
// the accented letters, and a few of the others).
bool IsHighLetter(unsigned char byte) {
    // The rest of the high range mixes letters with signs, so the table decides: 0xA8 is U+0401, a
    // letter, while 0xB9 is U+2116 and is not.
    if (byte >= 0xC0) return true;
    const char32_t cp = Windows1251CodePoint(byte);
    return byte >= 0x80 && cp >= 0x0400 && cp < 0x0500;
}

// Setting bit 0x20 folds upper case onto lower. "@" becomes 0x60 and "[" becomes 0x7B, both just
// outside the range, and bytes from 0x80 up stay above "z".
bool IsAsciiLetter(unsigned char byte) { return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'; }

bool LooksCyrillic(std::string_view bytes) {
    // Neighbouring letters: both above ASCII (Cyrillic words are made of
    // them) against one above ASCII beside an ASCII one (an accented letter
    // inside a Western word). "ção" has one pair of the first kind and two
    // of the second; a Cyrillic word only has the first kind.
    std::size_t highPairs = 0, mixedPairs = 0;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        const auto a = static_cast<unsigned char>(bytes[i - 1]);
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool highA = IsHighLetter(a), highB = IsHighLetter(b);
        if (highA && highB) ++highPairs;
        else if ((highA && IsAsciiLetter(b)) || (highB && IsAsciiLetter(a))) ++mixedPairs;
    }
    // A tie counts as Western, which covers empty text, a single byte and text without such pairs.
    // "ação" in Windows-1252 has one high pair and two mixed ones, so it is not taken for
    // Cyrillic.
    return highPairs > mixedPairs;
}

}  // namespace

// The result points into the caller's text and is valid only as long as that is. Text made of
// blanks alone gives an empty view.
std::string_view TrimView(std::string_view text, Blanks blanks) {
    while (!text.empty() && IsBlankChar(text.front(), blanks)) text.remove_prefix(1);
    while (!text.empty() && IsBlankChar(text.back(), blanks)) text.remove_suffix(1);
    return text;
}

std::string Trim(std::string_view text, Blanks blanks) { return std::string(TrimView(text, blanks)); }

std::string TrimRight(std::string_view text, Blanks blanks) {
    while (!text.empty() && IsBlankChar(text.back(), blanks)) text.remove_suffix(1);
    return std::string(text);
}

bool IsBlank(std::string_view text, Blanks blanks) { return TrimView(text, blanks).empty(); }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperAscii(c);
    return out;
}

// Compares bytes after ASCII folding, so "É" and "é" in UTF-8 count as different.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// An empty prefix matches any text.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Gives nullopt for a "%" without two hex digits after it, so "100%" fails as a whole instead of
// being partly decoded. The result is raw bytes and may not be valid UTF-8.
std::optional<std::string> PercentDecode(std::string_view text, PercentDecoding rules) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && rules.plusIsBlank) {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else if (rules.doubledPercentIsOne && i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            // For "%41" at i = 0 the last digit is at index 2, which is still inside a text of
            // size 3; "%4" stops here.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = HexDigitValue(text[i + 1]);
            const int low = HexDigitValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return out;
}

// The caller guarantees pos < text.size(). On false, pos and codePoint are untouched, so the
// caller must step over the byte itself or it would loop forever.
bool DecodeUtf8(std::string_view text, std::size_t& pos, char32_t& codePoint) {
    const auto first = static_cast<unsigned char>(text[pos]);
    if (first < 0x80) {
        codePoint = first;
        ++pos;
        return true;
    }
    std::size_t length;
    char32_t cp;
    // The lead byte gives the length and the top bits, and each following byte adds six more. C3
    // A7 starts with 3, then (3 << 6) | 0x27 = 0xE7, which is "ç".
    if ((first & 0xE0) == 0xC0) { length = 2; cp = first & 0x1F; }
    else if ((first & 0xF0) == 0xE0) { length = 3; cp = first & 0x0F; }
    else if ((first & 0xF8) == 0xF0) { length = 4; cp = first & 0x07; }
    else return false;
    if (pos + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (next & 0x3F);
    }
    // Indexed by length: the smallest code point that needs that many bytes. C0 80 decodes to 0,
    // below 0x80, and is refused, so a character has just one accepted spelling.
    static constexpr char32_t kShortest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kShortest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    codePoint = cp;
    pos += length;
    return true;
}

// One byte is skipped for each failure, so reading advances whatever the input. A cut-off E2 82
// gives two replacement characters.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
    char32_t cp;
    if (DecodeUtf8(text, pos, cp)) return cp;
    ++pos;
    return 0xFFFD;
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t pos = 0;
    char32_t cp;
    while (pos < bytes.size())
        if (!DecodeUtf8(bytes, pos, cp)) return false;
    return true;
}

std::string RepairUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        char32_t cp;
        if (DecodeUtf8(bytes, pos, cp)) {
            // Valid characters are copied as their original bytes, so text that needs no repair
            // comes back identical.
            out.append(bytes, start, pos - start);
        } else {
            out += "\xEF\xBF\xBD";
            ++pos;
        }
    }
    return out;
}

// Does not check its input: surrogates and values above U+10FFFF would be encoded as well, so
// callers must pass real characters. U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Outside 0x80 to 0x9F the byte is its own code point. The five bytes that the page leaves
// undefined also map to themselves, so 0x81 becomes U+0081.
char32_t Windows1252CodePoint(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) {
        const char32_t cp = kCp1252High[byte - 0x80];
        return cp ? cp : byte;
    }
    return byte;
}

// Writes one byte per character, with "?" for what the page lacks and for each invalid byte, so
// the result is never longer than the input.
std::string Utf8ToWindows1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp;
        if (!DecodeUtf8(utf8, pos, cp)) {
            ++pos;
            out += '?';
            continue;
        }
        // These ranges have the same numbers in both encodings. U+0080 to U+009F is left out
        // because the page uses those bytes for other characters.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = '?';
        // Searches the table backwards, from code point to byte: U+20AC is found at index 0 and
        // gives 0x80.
        for (int i = 0; i < 32; ++i) {
            if (kCp1252High[i] != 0 && kCp1252High[i] == cp) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out += mapped;
    }
    return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) AppendUtf8(out, Windows1252CodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Windows1251ToUtf8(std::string_view bytes) {
    std::string out;
    // Cyrillic letters take two bytes each in UTF-8.
    out.reserve(bytes.size() * 2);
    for (char c : bytes) AppendUtf8(out, Windows1251CodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string SingleByteTextToUtf8(std::string_view bytes) {
    // Validity is tested first because multi-byte UTF-8 is full of neighbouring high bytes, which
    // the Cyrillic test would count. Plain ASCII passes here too.
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return LooksCyrillic(bytes) ? Windows1251ToUtf8(bytes) : Windows1252ToUtf8(bytes);
}

// Invalid bytes become U+FFFD by way of NextCodePoint. The reserve is enough because a character
// takes no more UTF-16 units than it takes UTF-8 bytes.
std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = NextCodePoint(utf8, pos);
        if (cp >= 0x10000) {
            // A surrogate pair carries the 20 bits above 0x10000: U+1F600 leaves 0xF600, which
            // splits into D83D and DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

}  // namespace corvexa
