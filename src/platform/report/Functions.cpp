/*
 * Supplies the functions a report can call, from two places: a fixed table of built-ins and a
 * process-wide registry filled at run time. A built-in is a captureless function that gets its
 * arguments as a span and the current time as a day serial; it returns a value and may also write
 * results back into the span. Its table row holds the argument limits and a bit mask of the
 * arguments it writes. Texts are handled as UTF-8, with positions counted in code points from 1,
 * and bad input is reported by throwing ScriptException. The registry is guarded by a shared mutex
 * and hands out shared pointers.
 */
#include "platform/report/Functions.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>
#include <shared_mutex>

#include "platform/base/Regional.h"
#include "platform/base/Text.h"
#include "platform/base/WholeNumber.h"
#include "platform/report/Errors.h"
#include "platform/report/Value.h"
#include "platform/report/Layout.h"

namespace report {
namespace {

// The process-wide function registry.
struct Registry {
    // Lookups take it shared, registration takes it exclusively.
    std::shared_mutex mutex;
    // Entries are immutable and shared: replacing one swaps the pointer, so a caller still holding
    // the former entry can go on using it.
    std::vector<std::shared_ptr<const FunctionInfo>> functions;
};

Registry& TheRegistry() {
    // Built on first use, so a registration made during static initialisation elsewhere finds it
    // ready; the language makes this initialisation thread-safe.
    static Registry registry;
    return registry;
}

// Takes the first word, or the second when the first is a keyword: both "function Total(x:
// Integer)" and "Total(x)" give "Total". A text without a leading word gives an empty name, which
// RegisterFunction rejects.
std::string NameFromDeclaration(std::string_view declaration) {
    auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    size_t i = 0;
    auto skipBlanks = [&] { while (i < declaration.size() && std::isspace(static_cast<unsigned char>(declaration[i]))) ++i; };
    auto word = [&] {
        skipBlanks();
        size_t start = i;
        while (i < declaration.size() && isWordChar(declaration[i])) ++i;
        return std::string(declaration.substr(start, i - start));
    };
    std::string first = word();
    if (NamesEqual(first, "function") || NamesEqual(first, "procedure")) return word();
    return first;
}

// UTF-8 aware positions for the string functions (layout texts are UTF-8).
std::size_t CodePointCount(std::string_view s) {
    // Counts the bytes that start a character and skips continuation bytes (10xxxxxx): "ação" is 6
    // bytes but 4 code points.
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::size_t ByteOffsetOfCodePoint(std::string_view s, std::size_t index) {
    // The index counts from 0. In "ação" index 2 is byte 3, because "ç" takes two bytes. An index
    // at or past the end gives the text's size, so the result can serve as the end of a range.
    std::size_t cp = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (cp == index) return i;
            ++cp;
        }
    }
    return s.size();
}

std::int64_t ToInteger(double d) {
    // The limit lies just below 2^63 (about 9.223e18). Converting a double outside the range, or a
    // NaN, to an integer is undefined, so the check must come before the cast.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) throw ScriptException("Number out of the integer range");
    return static_cast<std::int64_t>(d);
}

// "12", " -007 ", "1,5", "1.5", "2e3": numbers as people type them; an
// integer is whole digits only.
Value ParseNumberText(const Value& text, bool integer) {
    if (integer) {
        // An empty result falls through to the throw at the end, which both branches share.
        const std::optional<std::int64_t> v = corvexa::ReadWholeNumber<std::int64_t>(
            text.AsText(), {.blanks = corvexa::Blanks::Whitespace, .plus = true});
        if (v) return Value::Integer(*v);
    } else {
        const std::string trimmed = corvexa::Trim(text.AsText());
        std::string_view t = trimmed;
        // from_chars does not accept a leading plus sign.
        if (!t.empty() && t[0] == '+') t.remove_prefix(1);
        std::string dotted(t);
        // from_chars knows only the dot, whatever the locale. Thousands separators are not
        // removed: "1.234,5" becomes "1.234.5", parsing stops at the second dot, and the text is
        // refused.
        std::replace(dotted.begin(), dotted.end(), ',', '.');
        double v = 0;
        const auto [end, error] = std::from_chars(dotted.data(), dotted.data() + dotted.size(), v);
        // The whole text must be consumed, so "12abc" fails. isfinite is needed because from_chars
        // also reads "inf" and "nan".
        if (!dotted.empty() && error == std::errc() && end == dotted.data() + dotted.size() && std::isfinite(v))
            return Value::Number(v);
    }
    throw ScriptException("\"" + text.AsText() + "\" is not a valid " + (integer ? "integer" : "number"));
}

Value CaseChanged(const Value& text, bool upper) {
    return Value::Text(upper ? corvexa::Upper(text.AsText()) : corvexa::Lower(text.AsText()));
}

using Args = std::span<Value>;

// An edit mask applied to a text, as Brazilian documents use them
// ("000.000.000-00;0;_"): each of 0 9 # L l A a C c takes the text's next
// character, other characters are written as they stand (after a '\\' too),
// and the directives ! > < are left out. The first field of the mask counts.
Value ApplyEditMask(const std::string& mask, const std::string& text) {
    // With the mask "000.000.000-00;0;_" the text "12345678901" becomes "123.456.789-01".
    std::string out;
    std::size_t next = 0;
    // Without a ';' find returns npos, the largest size, and min then picks the whole mask.
    const std::size_t end = std::min(mask.size(), mask.find(';'));
    for (std::size_t i = 0; i < end; ++i) {
        const char m = mask[i];
        if (m == '\\' && i + 1 < end) {
            out += mask[++i];
        } else if (std::strchr("09#LlAaCc", m)) {
            // The output stops at the first placeholder with no character left, but literals
            // before it are already written: "12" under "00-00" gives "12-".
            if (next >= text.size()) break;
            // A whole UTF-8 character at a time.
            std::size_t length = 1;
            while (next + length < text.size() && (static_cast<unsigned char>(text[next + length]) & 0xC0) == 0x80) ++length;
            out.append(text, next, length);
            next += length;
        } else if (m != '!' && m != '>' && m != '<') {
            out += m;
        }
    }
    return Value::Text(std::move(out));
}

std::string TrimmedText(const std::string& s, bool left, bool right) {
    if (left && right) return corvexa::Trim(s);
    if (right) return corvexa::TrimRight(s);
    // Left only: from the first character that is not blank on.
    const std::string_view kept = corvexa::TrimView(s);
    // The trimmed view points into s, so the pointer difference is the count of leading blanks.
    // The empty case is handled first and needs no pointer.
    return kept.empty() ? std::string() : s.substr(static_cast<std::size_t>(kept.data() - s.data()));
}


// Upper and lower case of the letters layouts meet beyond ASCII: Latin-1
// (Portuguese) and Cyrillic. Each pair has the same UTF-8 length, so byte
// offsets found in the folded text hold in the original.
char32_t LetterCased(char32_t c, bool upper) {
    if (c < 0x80) return static_cast<char32_t>(upper ? corvexa::UpperAscii(static_cast<char>(c)) : corvexa::LowerAscii(static_cast<char>(c)));
    if (upper) {
        // Capitals lie 0x20 below their small letters, so é (0xE9) becomes É (0xC9). The division
        // sign 0xF7 sits among the letters but is none, and ÿ (0xFF) is left out because its
        // capital is outside Latin-1.
        if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x430 && c <= 0x44F)) return c - 0x20;
        // This Cyrillic block lies 0x50 from its capitals, not 0x20.
        if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    } else {
        // The multiplication sign 0xD7 is skipped, and the range ends before ß (0xDF), which is
        // already a small letter.
        if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x410 && c <= 0x42F)) return c + 0x20;
        if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    }
    return c;
}

std::string LettersCased(std::string_view text, bool upper) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        char32_t c;
        if (!corvexa::DecodeUtf8(text, i, c)) {   // a stray byte stays as it is
            out.push_back(text[start]);
            // Moves on by exactly one byte from the start, wherever the failed decoding left i, so
            // a valid character right after the stray byte is still recognised.
            i = start + 1;
            continue;
        }
        corvexa::AppendUtf8(out, LetterCased(c, upper));
    }
    return out;
}

// Case- and accent-blind order first, then accents decide (a < á < b), as
// the host platform's locale comparison orders Portuguese words.
int CompareWords(std::string_view a, std::string_view b, bool ignoreAccents) {
    // Indexed by code point minus 0xC0; the 64 entries cover 0xC0 to 0xFF, the range tested below.
    // A change to either must keep the two in step.
    static constexpr char kBase[] = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTSAAAAAAACEEEEIIIIDNOOOOO/OUUUUYTY";
    auto key = [&](std::string_view text, bool accents) {
        std::u32string k;
        for (std::size_t i = 0; i < text.size();) {
            char32_t c = corvexa::NextCodePoint(text, i);
            c = LetterCased(c, true);
            if (!accents && c >= 0xC0 && c <= 0xFF) c = static_cast<unsigned char>(kBase[c - 0xC0]);
            k.push_back(c);
        }
        return k;
    };
    if (ignoreAccents) {
        // Compares with accents removed: "ácido" comes before "bola" here, although the code point
        // of Á is greater than that of B.
        const int primary = key(a, false).compare(key(b, false));
        if (primary != 0) return primary < 0 ? -1 : 1;
    }
    // Reached when the first pass ties. Case is still folded, so "A" and "a" compare equal, while
    // "a" comes before "á".
    const int secondary = key(a, true).compare(key(b, true));
    return secondary < 0 ? -1 : secondary > 0 ? 1 : 0;
}

// Each word's first letter upper case, the others lower case.
std::string NameCased(std::string_view text) {
    std::string out;
    bool wordStart = true;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = corvexa::NextCodePoint(text, i);
        corvexa::AppendUtf8(out, LetterCased(c, wordStart));
        // Blanks, line breaks and hyphens start a new word, an apostrophe does not: "ana-maria
        // d'avila" becomes "Ana-Maria D'avila".
        wordStart = c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'-';
    }
    return out;
}

// Civil dates on the day-serial convention, checked as the host platform's
// EncodeDate checks them.
using corvexa::regional::IsLeapYear;

int MonthDays(std::int64_t year, std::int64_t month) {
    // Checked on the 64-bit value, before the cast to int could cut a huge month down to a
    // plausible one.
    if (month < 1 || month > 12) throw ScriptException("Month " + std::to_string(month) + " does not exist");
    return corvexa::regional::DaysInMonth(year, static_cast<int>(month));
}

double CheckedDate(std::int64_t year, std::int64_t month, std::int64_t day) {
    // The month is tested before MonthDays is called, so a wrong month gets this message with the
    // full date. The limits also make the casts to int below lossless.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > MonthDays(year, month))
        throw ScriptException("Not a valid date: year " + std::to_string(year) + ", month " + std::to_string(month) +
                              ", day " + std::to_string(day));
    return DaySerial(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
}

double CheckedTime(std::int64_t hour, std::int64_t minute, std::int64_t second, std::int64_t millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 || millisecond > 999)
        throw ScriptException("Not a valid time: " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                              std::to_string(second) + "." + std::to_string(millisecond));
    // The result is a fraction of a day: 12:00 is 43,200,000 ms of 86,400,000, or 0.5. The limits
    // above refuse 24:00 and a leap second.
    return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / 86'400'000.0;
}

void SplitDate(double serial, int& year, int& month, int& day) {
    int hour, minute, second;
    // The floor removes the time of day, so the time parts are received and dropped.
    SplitDaySerial(std::floor(serial), year, month, day, hour, minute, second);
}

// The time of day in milliseconds.
std::int64_t MillisecondsOfDay(double serial) {
    // Rounding an infinity or a NaN to an integer has no defined result, so such a serial counts
    // as midnight.
    if (!std::isfinite(serial)) return 0;
    // The sign is dropped: -1.25 has the fraction 0.25, which is 06:00.
    const double fraction = std::fabs(serial - std::trunc(serial));
    // A fraction just below 1 can round up to a full day; the cap holds it at 23:59:59.999, so the
    // hour never becomes 24.
    return std::min<std::int64_t>(std::llround(fraction * 86'400'000.0), 86'400'000 - 1);
}

// "hh:nn", "hh:nn:ss", "h:nn" (hours up to 23).
bool ParseTimeText(std::string_view text, double& fraction) {
    // Reads up to three numbers of one or two digits with colons between them. "8:05" gives (8 *
    // 3600 + 5 * 60) / 86400, about 0.3368. The fraction is written only on success.
    text = corvexa::TrimView(text);
    int parts[3] = {0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    while (count < 3) {
        std::size_t digits = 0;
        int v = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 2) {
            v = v * 10 + (text[i++] - '0');
            ++digits;
        }
        // Catches an empty part, as in "8:" or ":30".
        if (digits == 0) return false;
        parts[count++] = v;
        if (i == text.size()) break;
        if (text[i++] != ':') return false;
    }
    // After three parts text may be left over, as in "12:30:15.5", and that is refused. A lone "8"
    // fails for having a single part.
    if (i != text.size() || count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
    fraction = (parts[0] * 3600 + parts[1] * 60 + parts[2]) / 86400.0;
    return true;
}

Value DateOrDateTime(const Value& text) {
    double serial, fraction;
    bool hasTime;
    const std::string t = corvexa::Trim(text.AsText());
    // A date is tried first and a bare time second. The time becomes a DateTime on day 0, so
    // "12:00" gives the serial 0.5.
    if (ParseDateText(t, serial, hasTime)) return hasTime ? Value::DateTime(serial) : Value::Date(serial);
    if (ParseTimeText(t, fraction)) return Value::DateTime(fraction);
    throw ScriptException("\"" + text.AsText() + "\" is not a valid date and time");
}

// Chr: a Unicode code point, with 128..159 read as the Windows-1252
// characters older layouts mean by them.
std::string CharacterOf(std::int64_t code) {
    if (code < 0 || code > 0x10FFFF) throw ScriptException("Chr: " + std::to_string(code) + " is no character code");
    std::string out;
    const auto point = static_cast<char32_t>(code);
    corvexa::AppendUtf8(out, point >= 0x80 && point < 0xA0 ? corvexa::Windows1252CodePoint(static_cast<unsigned char>(point)) : point);
    return out;
}

std::int64_t CodeOf(const Value& v) {
    // A value that is not a text is taken as the code itself; for a text only the first character
    // counts.
    if (!v.IsText()) return v.AsInteger();
    const std::string& s = v.TextRef();
    if (s.empty()) throw ScriptException("Ord of an empty text");
    std::size_t i = 0;
    return static_cast<std::int64_t>(corvexa::NextCodePoint(s, i));
}

std::string Hexadecimal(std::int64_t value, std::int64_t digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // A negative number in the 32-bit range prints as the 32-bit integer it was.
    auto u = value < 0 && value >= INT32_MIN ? static_cast<std::uint64_t>(static_cast<std::uint32_t>(value))
                                             : static_cast<std::uint64_t>(value);
    std::string out;
    // The body runs at least once, so zero prints as "0".
    do {
        out.insert(out.begin(), kHex[u & 15]);
        u >>= 4;
    } while (u);
    while (static_cast<std::int64_t>(out.size()) < std::min<std::int64_t>(digits, 64)) out.insert(out.begin(), '0');
    return out;
}

// Code points [index - 1, index - 1 + count) of a text, in bytes.
std::pair<std::size_t, std::size_t> CodePointRange(std::string_view s, std::int64_t index, std::int64_t count) {
    const auto length = static_cast<std::int64_t>(CodePointCount(s));
    // A position outside the text or a count of zero or less gives an empty range at the end, so
    // erasing it changes nothing.
    if (index < 1 || index > length || count <= 0) return {s.size(), s.size()};
    const std::size_t from = ByteOffsetOfCodePoint(s, static_cast<std::size_t>(index - 1));
    // The end is held to the text's length: for "abcdef", index 5 and count 9 the range is bytes 4
    // to 6.
    const std::size_t to = ByteOffsetOfCodePoint(s, static_cast<std::size_t>(std::min(length, index - 1 + count)));
    return {from, to};
}

Value Stepped(const Value& v, const Value* by, int sign) {
    // One decimal operand makes the result decimal; otherwise it stays an integer. A null `by`
    // means a step of 1.
    if (v.kind() == Value::Kind::Number || (by && by->kind() == Value::Kind::Number))
        return Value::Number(v.AsNumber() + sign * (by ? by->AsNumber() : 1.0));
    // Added as unsigned, because signed overflow is undefined while unsigned arithmetic wraps
    // round.
    const auto step = static_cast<std::uint64_t>(by ? by->AsInteger() : 1);
    const auto current = static_cast<std::uint64_t>(v.AsInteger());
    return Value::Integer(static_cast<std::int64_t>(sign > 0 ? current + step : current - step));
}

// Bits that can be combined: 3 asks for both, 0 replaces the first exact match only.
constexpr std::int64_t kReplaceAll = 1, kIgnoreCase = 2;

std::string Replaced(const std::string& text, const std::string& old, const std::string& with, std::int64_t flags) {
    // An empty needle would match at every position without moving on, and the loop below would
    // not end.
    if (old.empty()) return text;
    const bool ignoreCase = (flags & kIgnoreCase) != 0;
    // The search runs on folded copies but the pieces are copied from the original, so case is
    // kept outside the matches. This needs LettersCased to keep byte offsets the same.
    const std::string haystack = ignoreCase ? LettersCased(text, true) : text;
    const std::string needle = ignoreCase ? LettersCased(old, true) : old;
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = haystack.find(needle, from);
        if (at == std::string::npos) break;
        out.append(text, from, at - from);
        out += with;
        // Continues after the match in the source, so inserted text is not searched again:
        // replacing "a" by "aa" ends normally.
        from = at + needle.size();
        if (!(flags & kReplaceAll)) break;
    }
    out.append(text, from);
    return out;
}

// Format('%d de %s: %.2f', [a, b, c]): the directives of the host platform's
// Format (%[index:][-][width][.precision] d u x e f g n m s p), numbers with
// the decimal comma. The array's values come as the arguments after the format.
std::string FormatText(std::string_view format, std::span<const Value> values) {
    std::string out;
    // Shared by plain directives, '*' and explicit indexes: after "%2:s" the next plain directive
    // takes value 3.
    std::size_t nextValue = 0;
    auto take = [&]() -> const Value& {
        if (nextValue >= values.size())
            throw ScriptException("Format \"" + std::string(format) + "\" has more directives than values");
        return values[nextValue++];
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out.push_back(format[i]);
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        auto number = [&](int& n) {
            // '*' takes its number from the values and uses one up, so it must come before the
            // value it applies to.
            if (j < format.size() && format[j] == '*') {
                n = static_cast<int>(std::clamp<std::int64_t>(take().AsInteger(), 0, 999));
                ++j;
                return true;
            }
            bool any = false;
            n = 0;
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) {
                // Held at 999 at each digit, so a long run of digits cannot overflow the int or
                // ask for huge padding.
                n = std::min(n * 10 + (format[j++] - '0'), 999);
                any = true;
            }
            return any;
        };
        {
            // Looks ahead without moving j, since digits are an index only when ':' follows. In
            // "%1:5d" the 1 is an index; in "%5d" the same scan finds no colon and the 5 is read
            // again as the width.
            std::size_t digits = j;
            int index = 0;
            while (digits < format.size() && std::isdigit(static_cast<unsigned char>(format[digits])))
                index = std::min(index * 10 + (format[digits++] - '0'), 999);
            if (digits > j && digits < format.size() && format[digits] == ':') {
                nextValue = static_cast<std::size_t>(index);
                j = digits + 1;
            }
        }
        const bool left = j < format.size() && format[j] == '-';
        if (left) ++j;
        int width = 0, precision = -1;
        number(width);
        if (j < format.size() && format[j] == '.') {
            ++j;
            // A dot without digits sets the precision to 0, unlike no dot, which leaves -1 and the
            // directive's default.
            number(precision);
        }
        if (j >= format.size()) throw ScriptException("Format \"" + std::string(format) + "\" ends inside a directive");
        const char conversion = static_cast<char>(std::tolower(static_cast<unsigned char>(format[j])));
        std::string piece;
        switch (conversion) {
        case 'd':
        case 'u': {
            const std::int64_t v = take().AsInteger();
            // The magnitude is taken as unsigned because the smallest 64-bit integer has no
            // positive counterpart. The sign is added after the zeros: -5 under "%.3d" gives
            // "-005".
            std::string digits = std::to_string(v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
            while (static_cast<int>(digits.size()) < precision) digits.insert(digits.begin(), '0');
            piece = (v < 0 ? "-" : "") + digits;
            break;
        }
        case 'x': piece = Hexadecimal(take().AsInteger(), precision); break;
        case 'p': piece = Hexadecimal(take().AsInteger(), 8); break;
        case 'f':
        case 'n':
        case 'm':
            // Fixed, grouped and money forms share the display formatter; the conversion letter
            // goes along in the format text, for example "%.2n". The default is 2 decimals.
            AppendFormatted(piece, Value::Number(take().AsNumber()), DisplayKind::Numeric,
                            "%." + std::to_string(precision < 0 ? 2 : std::min(precision, 15)) + conversion);
            break;
        case 'g': {
            char buffer[64];
            // A precision of 0 counts as not given and becomes 15.
            std::snprintf(buffer, sizeof buffer, "%.*G", precision <= 0 ? 15 : std::min(precision, 17), take().AsNumber());
            piece = buffer;
            std::replace(piece.begin(), piece.end(), '.', ',');
            break;
        }
        case 'e': {
            // d,ddddE+ddd: `precision` significant digits (15 by default), three exponent digits.
            char buffer[64];
            // C counts the digits after the point, this directive the significant ones, hence one
            // less: "%.4e" of 1234 gives 1.234E+03 here.
            std::snprintf(buffer, sizeof buffer, "%.*E", (precision <= 0 ? 15 : std::min(precision, 17)) - 1, take().AsNumber());
            piece = buffer;
            std::replace(piece.begin(), piece.end(), '.', ',');
            const std::size_t e = piece.find('E');
            // e + 2 steps over the 'E' and its sign, so "+03" becomes "+003". An infinity prints
            // without an 'E' and is left alone.
            if (e != std::string::npos && e + 2 < piece.size()) {
                std::string exponent = piece.substr(e + 2);
                while (exponent.size() < 3) exponent.insert(exponent.begin(), '0');
                piece = piece.substr(0, e + 2) + exponent;
            }
            break;
        }
        case 's': {
            piece = take().AsText();
            // The precision cuts by characters, so no UTF-8 sequence is split.
            if (precision >= 0) piece = piece.substr(0, ByteOffsetOfCodePoint(piece, static_cast<std::size_t>(precision)));
            break;
        }
        default:
            throw ScriptException(std::string("Format \"") + std::string(format) + "\": unknown directive %" + format[j]);
        }
        // Width is counted in characters as well; counting bytes would pad accented texts too
        // little and break aligned columns.
        const auto length = static_cast<int>(CodePointCount(piece));
        if (length < width) {
            if (left) piece.append(static_cast<std::size_t>(width - length), ' ');
            else piece.insert(0, static_cast<std::size_t>(width - length), ' ');
        }
        out += piece;
        // j stands on the conversion letter; the loop's own increment steps past it.
        i = j;
    }
    return out;
}

double RandomFraction() {
    // Drawn straight from the random device on each call, with no generator state to seed or guard
    // between threads. That is why Randomize has nothing to do.
    std::random_device device;
    return std::uniform_real_distribution<double>(0.0, 1.0)(device);
}

bool Parses(const Value& text, bool integer) {
    // Runs the real conversion and drops its value, so ValidInt and ValidFloat accept exactly what
    // StrToInt and StrToFloat accept.
    try {
        ParseNumberText(text, integer);
        return true;
    } catch (const ScriptException&) {
        return false;
    }
}

// A row holds the name, the least and greatest number of arguments, the code and, where arguments
// are written back, a mask with bit i set for argument i. The code indexes its arguments unchecked
// up to the stated least number, so the caller must enforce the limits first. Round uses
// nearbyint, which in the default rounding mode sends halves to the even neighbour: 2.5 gives 2
// and 3.5 gives 4.
constexpr BuiltinFunction kBuiltins[] = {
    {"Date", 0, 0, [](Args, double now) { return Value::Date(std::floor(now)); }},
    {"Time", 0, 0, [](Args, double now) { return Value::DateTime(now - std::floor(now)); }},
    {"Now", 0, 0, [](Args, double now) { return Value::DateTime(now); }},
    {"Trunc", 1, 1, [](Args a, double) { return Value::Integer(ToInteger(std::trunc(a[0].AsNumber()))); }},
    {"Round", 1, 1, [](Args a, double) { return Value::Integer(ToInteger(std::nearbyint(a[0].AsNumber()))); }},
    {"Frac", 1, 1, [](Args a, double) { const double d = a[0].AsNumber(); return Value::Number(d - std::trunc(d)); }},
    {"Int", 1, 1, [](Args a, double) { return Value::Number(std::trunc(a[0].AsNumber())); }},
    {"Abs", 1, 1,
     [](Args a, double) {
         // Integers stay integers, since a double cannot hold every 64-bit value. The negation is
         // done as unsigned, where wrapping is defined.
         if (a[0].kind() == Value::Kind::Integer) {
             std::uint64_t magnitude = static_cast<std::uint64_t>(a[0].AsInteger());
             if (a[0].AsInteger() < 0) magnitude = 0 - magnitude;
             return Value::Integer(static_cast<std::int64_t>(magnitude));
         }
         return Value::Number(std::fabs(a[0].AsNumber()));
     }},
    {"IntToStr", 1, 1, [](Args a, double) { return Value::Text(Value::Integer(a[0].AsInteger()).AsText()); }},
    {"FloatToStr", 1, 1, [](Args a, double) { return Value::Text(Value::Number(a[0].AsNumber()).AsText()); }},
    {"VarToStr", 1, 1, [](Args a, double) { return Value::Text(a[0].AsText()); }},
    {"StrToInt", 1, 1, [](Args a, double) { return ParseNumberText(a[0], true); }},
    {"StrToFloat", 1, 1, [](Args a, double) { return ParseNumberText(a[0], false); }},
    {"StrToDate", 1, 1,
     [](Args a, double) {
         double serial;
         bool hasTime;
         if (!ParseDateText(a[0].AsText(), serial, hasTime))
             throw ScriptException("\"" + a[0].AsText() + "\" is not a valid date");
         // A text that also holds a time keeps it and comes back as a DateTime.
         return hasTime ? Value::DateTime(serial) : Value::Date(serial);
     }},
    {"DateToStr", 1, 1, [](Args a, double) { return Value::Text(FormatDateTime("dd/mm/yyyy", a[0].AsNumber())); }},
    {"TimeToStr", 1, 1, [](Args a, double) { return Value::Text(FormatDateTime("hh:nn:ss", a[0].AsNumber())); }},
    {"DateTimeToStr", 1, 1, [](Args a, double) { return Value::Text(Value::DateTime(a[0].AsNumber()).AsText()); }},
    {"FormatFloat", 2, 2, [](Args a, double) { return Value::Text(FormatFloat(a[0].AsText(), a[1].AsNumber())); }},
    {"FormatDateTime", 2, 2, [](Args a, double) { return Value::Text(FormatDateTime(a[0].AsText(), a[1].AsNumber())); }},
    {"Copy", 2, 3,
     [](Args a, double) {
         const std::string s = a[0].AsText();
         std::int64_t index = a[1].AsInteger();
         std::int64_t count = a.size() > 2 ? a[2].AsInteger() : INT32_MAX;
         const auto length = static_cast<std::int64_t>(CodePointCount(s));
         // A position before the text counts as 1, without shortening the count.
         if (index < 1) index = 1;
         if (count <= 0 || index > length) return Value::Text({});
         // Held to the length before it is added to the index below, so the sum cannot overflow.
         count = std::min(count, length);
         const std::size_t from = ByteOffsetOfCodePoint(s, static_cast<std::size_t>(index - 1));
         const auto lastCp = static_cast<std::size_t>(std::min<std::int64_t>(index - 1 + count, length));
         // For "ação" with index 2 and count 2, the characters 1 to 3 (from 0) are bytes 1 to 5,
         // which gives "çã".
         const std::size_t to = ByteOffsetOfCodePoint(s, lastCp);
         return Value::Text(from < to ? s.substr(from, to - from) : std::string());
     }},
    {"Length", 1, 1, [](Args a, double) { return Value::Integer(static_cast<std::int64_t>(CodePointCount(a[0].AsText()))); }},
    {"UpperCase", 1, 1, [](Args a, double) { return CaseChanged(a[0], true); }},
    {"LowerCase", 1, 1, [](Args a, double) { return CaseChanged(a[0], false); }},
    {"Trim", 1, 1,
     [](Args a, double) { return Value::Text(corvexa::Trim(a[0].AsText())); }},
    {"Pos", 2, 2,
     [](Args a, double) {
         const std::string needle = a[0].AsText(), hay = a[1].AsText();
         // An empty needle would be found at offset 0, yet it has to report "not found", which is
         // 0.
         const std::size_t at = needle.empty() ? std::string::npos : hay.find(needle);
         return Value::Integer(at == std::string::npos
                                   ? 0
                                   : static_cast<std::int64_t>(CodePointCount(std::string_view(hay).substr(0, at)) + 1));
     }},
    {"IIf", 3, 3, [](Args a, double) { return a[0].AsBool() ? a[1] : a[2]; }},
    {"FormatMaskText", 2, 2, [](Args a, double) { return ApplyEditMask(a[0].AsText(), a[1].AsText()); }},
    {"TrimLeft", 1, 1, [](Args a, double) { return Value::Text(TrimmedText(a[0].AsText(), true, false)); }},
    {"TrimRight", 1, 1, [](Args a, double) { return Value::Text(TrimmedText(a[0].AsText(), false, true)); }},
    {"AnsiUpperCase", 1, 1, [](Args a, double) { return Value::Text(LettersCased(a[0].AsText(), true)); }},
    {"AnsiLowerCase", 1, 1, [](Args a, double) { return Value::Text(LettersCased(a[0].AsText(), false)); }},
    {"QuotedStr", 1, 1,
     [](Args a, double) {
         std::string out = "'";
         // Quotes inside are doubled: d'água becomes 'd''água'.
         for (char c : a[0].AsText()) out += c == '\'' ? std::string("''") : std::string(1, c);
         return Value::Text(out + "'");
     }},
    {"StrToIntDef", 2, 2,
     [](Args a, double) {
         try {
             return ParseNumberText(a[0], true);
         } catch (const ScriptException&) {
             // The default is converted only when the text fails, so a bad default goes unnoticed
             // while the text is valid.
             return Value::Integer(a[1].AsInteger());
         }
     }},
    {"Min", 2, 2, [](Args a, double) { return a[1].AsNumber() < a[0].AsNumber() ? a[1] : a[0]; }},
    {"Max", 2, 2, [](Args a, double) { return a[1].AsNumber() > a[0].AsNumber() ? a[1] : a[0]; }},
    {"Sqrt", 1, 1, [](Args a, double) { return Value::Number(std::sqrt(a[0].AsNumber())); }},
    {"Exp", 1, 1, [](Args a, double) { return Value::Number(std::exp(a[0].AsNumber())); }},
    {"Ln", 1, 1, [](Args a, double) { return Value::Number(std::log(a[0].AsNumber())); }},
    {"Sin", 1, 1, [](Args a, double) { return Value::Number(std::sin(a[0].AsNumber())); }},
    {"Cos", 1, 1, [](Args a, double) { return Value::Number(std::cos(a[0].AsNumber())); }},
    {"Tan", 1, 1, [](Args a, double) { return Value::Number(std::tan(a[0].AsNumber())); }},
    {"ArcTan", 1, 1, [](Args a, double) { return Value::Number(std::atan(a[0].AsNumber())); }},
    {"Pi", 0, 0, [](Args, double) { return Value::Number(3.14159265358979323846); }},
    {"IsNull", 1, 1, [](Args a, double) { return Value::Bool(a[0].IsNull()); }},
    // Dates and times.
    {"DayOfWeek", 1, 1,
     [](Args a, double) {   // 1 = Sunday ... 7 = Saturday; day 1 of the serial is a Sunday
         const auto day = static_cast<std::int64_t>(std::floor(a[0].AsNumber()));
         // The second modulo handles serials before day 1, where % gives a negative remainder: day
         // 0 gives (-1 + 7) % 7 + 1 = 7, a Saturday.
         return Value::Integer(((day - 1) % 7 + 7) % 7 + 1);
     }},
    {"DaysInMonth", 1, 2,
     [](Args a, double) {   // DaysInMonth(Year, Month) or DaysInMonth(Date)
         if (a.size() == 2) return Value::Integer(MonthDays(a[0].AsInteger(), a[1].AsInteger()));
         int y, m, d;
         SplitDate(a[0].AsNumber(), y, m, d);
         return Value::Integer(MonthDays(y, m));
     }},
    {"IsLeapYear", 1, 1, [](Args a, double) { return Value::Bool(IsLeapYear(a[0].AsInteger())); }},
    {"EncodeDate", 3, 3,
     [](Args a, double) { return Value::Date(CheckedDate(a[0].AsInteger(), a[1].AsInteger(), a[2].AsInteger())); }},
    {"DecodeDate", 4, 4,
     [](Args a, double) {
         int y, m, d;
         SplitDate(a[0].AsNumber(), y, m, d);
         // Results go into arguments 1 to 3, which the mask 0b1110 marks; the return value itself
         // is empty.
         a[1] = Value::Integer(y);
         a[2] = Value::Integer(m);
         a[3] = Value::Integer(d);
         return Value();
     },
     0b1110},
    {"EncodeTime", 3, 4,
     [](Args a, double) {
         return Value::DateTime(CheckedTime(a[0].AsInteger(), a[1].AsInteger(), a[2].AsInteger(), a.size() > 3 ? a[3].AsInteger() : 0));
     }},
    {"DecodeTime", 4, 5,
     [](Args a, double) {
         // The whole time is rounded to milliseconds once and then split, so the parts agree: 0.75
         // is 64,800,000 ms, giving 18, 0 and 0. The fifth argument is filled only if passed.
         const std::int64_t ms = MillisecondsOfDay(a[0].AsNumber());
         a[1] = Value::Integer(ms / 3'600'000);
         a[2] = Value::Integer(ms / 60'000 % 60);
         a[3] = Value::Integer(ms / 1000 % 60);
         if (a.size() > 4) a[4] = Value::Integer(ms % 1000);
         return Value();
     },
     0b11110},
    {"IncMonth", 1, 2,
     [](Args a, double) {   // the day kept, or the month's last day
         const double serial = a[0].AsNumber();
         int y, m, d;
         SplitDate(serial, y, m, d);
         // Counts months from year 0. For 31 January 2023 plus one month: 2023 * 12 + 0 + 1 =
         // 24277, which splits into year 2023 and month 2, and the day is cut to 28.
         const std::int64_t months = static_cast<std::int64_t>(y) * 12 + (m - 1) + (a.size() > 1 ? a[1].AsInteger() : 1);
         // Division rounds towards zero, so negative counts are shifted to round down; otherwise
         // the month would fall outside 1 to 12. CheckedDate then refuses the year.
         const std::int64_t year = months >= 0 ? months / 12 : (months - 11) / 12;
         const std::int64_t month = months - year * 12 + 1;
         const double date = CheckedDate(year, month, std::min<std::int64_t>(d, MonthDays(year, month)));
         const double time = serial - std::floor(serial);
         // The time of day is added back, and the result is a DateTime only if the argument was
         // one.
         return a[0].kind() == Value::Kind::DateTime ? Value::DateTime(date + time) : Value::Date(date + time);
     }},
    {"StrToTime", 1, 1,
     [](Args a, double) {
         double fraction;
         if (!ParseTimeText(a[0].AsText(), fraction)) throw ScriptException("\"" + a[0].AsText() + "\" is not a valid time");
         return Value::DateTime(fraction);
     }},
    {"StrToDateTime", 1, 1, [](Args a, double) { return DateOrDateTime(a[0]); }},
    // Characters and texts.
    {"Chr", 1, 1, [](Args a, double) { return Value::Text(CharacterOf(a[0].AsInteger())); }},
    {"Ord", 1, 1, [](Args a, double) { return Value::Integer(CodeOf(a[0])); }},
    {"Format", 1, SIZE_MAX, [](Args a, double) { return Value::Text(FormatText(a[0].AsText(), a.subspan(1))); }},
    {"Delete", 3, 3,
     [](Args a, double) {
         std::string s = a[0].AsText();
         const auto [from, to] = CodePointRange(s, a[1].AsInteger(), a[2].AsInteger());
         s.erase(from, to - from);
         // The shortened text replaces the first argument, marked by mask 0b1; the call returns an
         // empty value.
         a[0] = Value::Text(std::move(s));
         return Value();
     },
     0b1},
    {"Insert", 3, 3,
     [](Args a, double) {
         std::string s = a[1].AsText();
         // Positions before the text insert at its start, positions past its end append.
         const std::int64_t index = std::max<std::int64_t>(1, a[2].AsInteger());
         const auto length = static_cast<std::int64_t>(CodePointCount(s));
         const std::size_t at = index > length ? s.size() : ByteOffsetOfCodePoint(s, static_cast<std::size_t>(index - 1));
         s.insert(at, a[0].AsText());
         a[1] = Value::Text(std::move(s));
         return Value();
     },
     0b10},
    {"SetLength", 2, 2,
     [](Args a, double) {   // a longer text is filled with blanks
         std::string s = a[0].AsText();
         // The length is counted in characters and held between 0 and 16,777,216, which bounds the
         // memory one call can ask for.
         const std::int64_t length = std::clamp<std::int64_t>(a[1].AsInteger(), 0, 1 << 24);
         const auto have = static_cast<std::int64_t>(CodePointCount(s));
         if (length < have) s.resize(ByteOffsetOfCodePoint(s, static_cast<std::size_t>(length)));
         else s.append(static_cast<std::size_t>(length - have), ' ');
         a[0] = Value::Text(std::move(s));
         return Value();
     },
     0b1},
    {"CompareText", 2, 2,
     [](Args a, double) {   // ASCII letters without case
         const int c = corvexa::Upper(a[0].AsText()).compare(corvexa::Upper(a[1].AsText()));
         return Value::Integer(c < 0 ? -1 : c > 0 ? 1 : 0);
     }},
    {"AnsiCompareText", 2, 2, [](Args a, double) { return Value::Integer(CompareWords(a[0].AsText(), a[1].AsText(), true)); }},
    {"AnsiCompareStr", 2, 2,
     [](Args a, double) {
         // Compares bytes, which for UTF-8 is code point order: "Z" comes before "a", and "á"
         // after "z".
         const int c = a[0].AsText().compare(a[1].AsText());
         return Value::Integer(c < 0 ? -1 : c > 0 ? 1 : 0);
     }},
    {"NameCase", 1, 1, [](Args a, double) { return Value::Text(NameCased(LettersCased(a[0].AsText(), false))); }},
    {"StringReplace", 3, 4,
     [](Args a, double) {   // flags: [rfReplaceAll, rfIgnoreCase]
         return Value::Text(Replaced(a[0].AsText(), a[1].AsText(), a[2].AsText(), a.size() > 3 ? a[3].AsInteger() : 0));
     }},
    {"ValidInt", 1, 1, [](Args a, double) { return Value::Bool(Parses(a[0], true)); }},
    {"ValidFloat", 1, 1, [](Args a, double) { return Value::Bool(Parses(a[0], false)); }},
    {"ValidDate", 1, 1,
     [](Args a, double) {
         double serial;
         bool hasTime;
         return Value::Bool(ParseDateText(corvexa::Trim(a[0].AsText()), serial, hasTime));
     }},
    {"IntToHex", 1, 2, [](Args a, double) { return Value::Text(Hexadecimal(a[0].AsInteger(), a.size() > 1 ? a[1].AsInteger() : 0)); }},
    {"StrToInt64", 1, 1, [](Args a, double) { return ParseNumberText(a[0], true); }},
    // Numbers.
    {"Inc", 1, 2, [](Args a, double) { a[0] = Stepped(a[0], a.size() > 1 ? &a[1] : nullptr, 1); return Value(); }, 0b1},
    {"Dec", 1, 2, [](Args a, double) { a[0] = Stepped(a[0], a.size() > 1 ? &a[1] : nullptr, -1); return Value(); }, 0b1},
    {"RoundTo", 2, 2,
     [](Args a, double) {   // RoundTo(1234.567, -2) = 1234.57; RoundTo(1234, 2) = 1200; halves to even
         // The clamp keeps the scale within 1e-20 to 1e20, so it is neither zero nor infinite.
         // With digit -2 the scale is 100: 1234.567 becomes 123456.7, rounds to 123457 and is
         // divided back.
         const std::int64_t digit = std::clamp<std::int64_t>(a[1].AsInteger(), -20, 20);
         const double scale = std::pow(10.0, static_cast<double>(-digit));
         return Value::Number(std::nearbyint(a[0].AsNumber() * scale) / scale);
     }},
    {"Power", 2, 2, [](Args a, double) { return Value::Number(std::pow(a[0].AsNumber(), a[1].AsNumber())); }},
    {"Random", 0, 1,
     [](Args a, double) {
         if (a.empty()) return Value::Number(RandomFraction());
         const std::int64_t range = a[0].AsInteger();
         // Gives 0 to range - 1. For large ranges the product can round up to the range itself,
         // which the min prevents; a range of zero or less gives 0.
         return Value::Integer(range <= 0 ? 0 : std::min(range - 1, static_cast<std::int64_t>(RandomFraction() * static_cast<double>(range))));
     }},
    {"Randomize", 0, 0, [](Args, double) { return Value(); }},
    // Dialogs and errors: a report has nobody to ask.
    {"InputBox", 3, 3, [](Args a, double) { return a[2]; }},
    {"InputQuery", 3, 3, [](Args, double) { return Value::Bool(false); }},
    {"RaiseException", 1, 1, [](Args a, double) -> Value { throw ScriptException(a[0].AsText()); }},
};

}  // namespace

const BuiltinFunction* FindBuiltinFunction(std::string_view name) {
    // A linear search of the constant table. The pointer returned stays valid for the whole run
    // and is null when no name matches.
    for (const BuiltinFunction& f : kBuiltins)
        if (NamesEqual(f.name, name)) return &f;
    return nullptr;
}

void RegisterFunction(std::string declaration, std::string category, std::string description, ReportFunction call) {
    FunctionInfo info;
    info.declaration = std::move(declaration);
    info.category = std::move(category);
    info.description = std::move(description);
    info.call = std::move(call);
    // Read from info, because the parameter has been moved from by now.
    info.name = NameFromDeclaration(info.declaration);
    if (info.name.empty() || !info.call)
        throw ReportException("Function registration needs a declaration with a name and a handler: \"" +
                              info.declaration + "\"");
    // Built before the lock is taken, so allocation and checks do not hold up lookups.
    auto entry = std::make_shared<const FunctionInfo>(std::move(info));
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    for (auto& f : r.functions) {
        if (NamesEqual(f->name, entry->name)) {
            // A second registration under the same name replaces the first in its place, so names
            // stay unique in the list.
            f = entry;
            return;
        }
    }
    r.functions.push_back(std::move(entry));
}

std::shared_ptr<const FunctionInfo> FindFunction(std::string_view name) {
    Registry& r = TheRegistry();
    // The result is copied while the lock is held; after that the shared pointer keeps the entry
    // alive, even if it is replaced in the meantime.
    std::shared_lock lock(r.mutex);
    for (const auto& f : r.functions)
        if (NamesEqual(f->name, name)) return f;
    return nullptr;
}

std::vector<std::shared_ptr<const FunctionInfo>> RegisteredFunctions() {
    Registry& r = TheRegistry();
    std::shared_lock lock(r.mutex);
    // Returns a copy of the list, which later registrations do not change.
    return r.functions;
}

}  // namespace report
