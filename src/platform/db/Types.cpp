/*
 * Converts dates, times and scaled decimals to and from text, and field types to and from their
 * names. The date and time readers share one cursor, pos, which each helper advances past what it
 * consumed; the FromIsoString methods then demand that it reached the end, so trailing text is
 * refused. Decimals pair an integer with a power of ten, and Pow10 links the two when converting
 * from or to a double and when comparing.
 */
#include "platform/db/Types.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/base/Regional.h"
#include "platform/base/Text.h"
#include "platform/db/Errors.h"

namespace db {
namespace {

// Reads exactly the given number of digits, so "2024-1-05" fails on the month: "1-" is not two
// digits. pos moves only on success.
int ParseNumber(std::string_view text, std::size_t& pos, std::size_t digits, std::string_view whole) {
    if (pos + digits > text.size()) throw EConversionError("'" + std::string(whole) + "' is not a valid date or time");
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') throw EConversionError("'" + std::string(whole) + "' is not a valid date or time");
        value = value * 10 + (c - '0');
    }
    pos += digits;
    return value;
}

void Expect(std::string_view text, std::size_t& pos, char c, std::string_view whole) {
    if (pos >= text.size() || text[pos] != c)
        throw EConversionError("'" + std::string(whole) + "' is not a valid date or time");
    ++pos;
}

using corvexa::regional::DaysInMonth;

void CheckDate(const Date& d, std::string_view whole) {
    // The month is tested before DaysInMonth is called, so that function receives only months 1 to
    // 12.
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysInMonth(d.year, d.month))
        throw EConversionError("'" + std::string(whole) + "' is not a valid date");
}

void CheckTime(const Time& t, std::string_view whole) {
    if (t.hour > 23 || t.minute > 59 || t.second > 59 || t.fraction > 9999 || t.hour < 0 || t.minute < 0 ||
        t.second < 0 || t.fraction < 0)
        throw EConversionError("'" + std::string(whole) + "' is not a valid time");
}

Date ParseDate(std::string_view text, std::size_t& pos, std::string_view whole) {
    Date d;
    d.year = ParseNumber(text, pos, 4, whole);
    Expect(text, pos, '-', whole);
    d.month = ParseNumber(text, pos, 2, whole);
    Expect(text, pos, '-', whole);
    d.day = ParseNumber(text, pos, 2, whole);
    CheckDate(d, whole);
    return d;
}

Time ParseTime(std::string_view text, std::size_t& pos, std::string_view whole) {
    Time t;
    t.hour = ParseNumber(text, pos, 2, whole);
    Expect(text, pos, ':', whole);
    t.minute = ParseNumber(text, pos, 2, whole);
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        t.second = ParseNumber(text, pos, 2, whole);
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            int scale = 1000;
            int ms = 0;
            std::size_t start = pos;
            while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
                // Each digit is worth a tenth of the one before: ".25" gives 2*1000 + 5*100 =
                // 2500. Digits past the fourth are consumed but dropped, so nothing is rounded up
                // into the next second.
                if (pos - start < 4) { ms += (text[pos] - '0') * scale; scale /= 10; }
                ++pos;
            }
            if (pos == start) throw EConversionError("'" + std::string(whole) + "' is not a valid time");
            t.fraction = ms;  // up to four digits: 1/10000 s
        }
    }
    CheckTime(t, whole);
    return t;
}

}  // namespace

std::string Date::ToIsoString() const {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

int Date::DayOfWeek() const {
    // Zeller-like: Sakamoto's method, 0 = Sunday.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the previous year, so that a leap day falls at its end. For
    // 1899-12-30 the sum is 1899 + 474 - 18 + 4 + 4 + 30 = 2393, which leaves 6 modulo 7, and the
    // added 1 gives 7, Saturday.
    int y = month < 3 ? year - 1 : year;
    return (y + y / 4 - y / 100 + y / 400 + t[month - 1] + day) % 7 + 1;
}

Date Date::FromIsoString(std::string_view text) {
    std::size_t pos = 0;
    Date d = ParseDate(text, pos, text);
    if (pos != text.size()) throw EConversionError("'" + std::string(text) + "' is not a valid date");
    return d;
}

std::string Time::ToIsoString() const {
    char buffer[20];
    // Integer division cuts the fraction to milliseconds, so 1239 prints as .123 and reading the
    // text back loses the last digit.
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", hour, minute, second, fraction / 10);
    return buffer;
}

Time Time::FromIsoString(std::string_view text) {
    std::size_t pos = 0;
    Time t = ParseTime(text, pos, text);
    if (pos != text.size()) throw EConversionError("'" + std::string(text) + "' is not a valid time");
    return t;
}

std::string DateTime::ToIsoString() const { return date.ToIsoString() + " " + time.ToIsoString(); }

DateTime DateTime::FromIsoString(std::string_view text) {
    std::size_t pos = 0;
    DateTime dt;
    dt.date = ParseDate(text, pos, text);
    // A date alone leaves the time at midnight. Once a separator is present a time must follow,
    // since ParseTime throws on empty text.
    if (pos < text.size()) {
        if (text[pos] != ' ' && text[pos] != 'T') throw EConversionError("'" + std::string(text) + "' is not a valid date-time");
        ++pos;
        dt.time = ParseTime(text, pos, text);
    }
    if (pos != text.size()) throw EConversionError("'" + std::string(text) + "' is not a valid date-time");
    return dt;
}

namespace {
// Holds up to n = 18; 10^19 no longer fits in 64 signed bits.
std::int64_t Pow10(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}
}  // namespace

double Decimal::ToDouble() const { return static_cast<double>(unscaled) / static_cast<double>(Pow10(scale)); }

std::string Decimal::ToString() const {
    bool negative = unscaled < 0;
    // Work on the magnitude as unsigned so INT64_MIN does not overflow.
    std::uint64_t magnitude = negative ? (~static_cast<std::uint64_t>(unscaled) + 1) : static_cast<std::uint64_t>(unscaled);
    std::string digits = std::to_string(magnitude);
    if (scale > 0) {
        // Pads with zeros until one digit stands before the point: -5 at scale 2 becomes "005",
        // then "0.05", then "-0.05".
        if (digits.size() <= static_cast<std::size_t>(scale)) digits.insert(0, scale - digits.size() + 1, '0');
        digits.insert(digits.size() - scale, ".");
    }
    return negative ? "-" + digits : digits;
}

Decimal Decimal::FromDouble(double value, int scale) {
    if (scale < 0 || scale > 18) throw EConversionError("Decimal scale out of range");
    // Rounding works on the binary product: 1.005 at scale 2 comes out just under 100.5 and yields
    // 100.
    double scaled = std::round(value * static_cast<double>(Pow10(scale)));
    // NaN and infinity pass through round and are caught here. The limit lies a little below 2^63,
    // so the cast that follows cannot overflow.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) throw EConversionError("Value out of range for a decimal");
    return Decimal{static_cast<std::int64_t>(scaled), scale};
}

Decimal Decimal::FromString(std::string_view text) {
    std::string_view t = corvexa::TrimView(text, corvexa::Blanks::Controls);
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) { negative = t.front() == '-'; t.remove_prefix(1); }
    std::string digits;
    // -1 means no point seen yet. A second point is therefore not skipped but fails the digit test
    // below.
    int scale = -1;
    for (char c : t) {
        if (c == '.' && scale < 0) { scale = 0; continue; }
        if (c < '0' || c > '9') throw EConversionError("'" + std::string(text) + "' is not a valid number");
        digits += c;
        if (scale >= 0) ++scale;
    }
    // Eighteen digits always fit in std::int64_t, so from_chars cannot overflow. Leading and
    // trailing zeros count toward the limit; a lone sign or point has no digits and throws.
    if (digits.empty() || digits.size() > 18 || scale > 18)
        throw EConversionError("'" + std::string(text) + "' is not a valid number");
    std::int64_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return Decimal{negative ? -value : value, scale < 0 ? 0 : scale};
}

bool Decimal::operator==(const Decimal& other) const {
    if (scale == other.scale) return unscaled == other.unscaled;
    const Decimal& a = scale < other.scale ? *this : other;
    const Decimal& b = scale < other.scale ? other : *this;
    // The value with the smaller scale is brought up to the larger: 1.5 (15, scale 1) against 1.50
    // (150, scale 2) compares 15 * 10 with 150. The product can exceed 64 bits, hence the wider
    // type.
    __int128 widened = static_cast<__int128>(a.unscaled) * Pow10(b.scale - a.scale);
    return widened == b.unscaled;
}

// FieldTypeFromName reads back each name given here, but its aliases do not survive the trip:
// "ftString" reads as String, which is written "ftWideString".
const char* FieldTypeName(FieldType type) {
    switch (type) {
        case FieldType::Boolean: return "ftBoolean";
        case FieldType::SmallInt: return "ftSmallint";
        case FieldType::Integer: return "ftInteger";
        case FieldType::LargeInt: return "ftLargeint";
        case FieldType::Float: return "ftFloat";
        case FieldType::Decimal: return "ftFMTBcd";
        case FieldType::String: return "ftWideString";
        case FieldType::Memo: return "ftWideMemo";
        case FieldType::Blob: return "ftBlob";
        case FieldType::Date: return "ftDate";
        case FieldType::Time: return "ftTime";
        case FieldType::DateTime: return "ftDateTime";
        case FieldType::Unknown: break;
    }
    return "ftUnknown";
}

FieldType FieldTypeFromName(std::string_view name) {
    const std::string lower = corvexa::Lower(name);
    // Entries must be lower case, since they are compared with the lowered name.
    static const std::pair<const char*, FieldType> names[] = {
        {"ftboolean", FieldType::Boolean},   {"ftsmallint", FieldType::SmallInt}, {"ftword", FieldType::SmallInt},
        {"ftshortint", FieldType::SmallInt}, {"ftinteger", FieldType::Integer},   {"ftautoinc", FieldType::Integer},
        {"ftlargeint", FieldType::LargeInt}, {"ftfloat", FieldType::Float},       {"ftsingle", FieldType::Float},
        {"ftextended", FieldType::Float},    {"ftfmtbcd", FieldType::Decimal},    {"ftbcd", FieldType::Decimal},
        {"ftcurrency", FieldType::Decimal},  {"ftstring", FieldType::String},     {"ftwidestring", FieldType::String},
        {"ftfixedchar", FieldType::String},  {"ftfixedwidechar", FieldType::String}, {"ftmemo", FieldType::Memo},
        {"ftwidememo", FieldType::Memo},     {"ftblob", FieldType::Blob},         {"ftgraphic", FieldType::Blob},
        {"ftdate", FieldType::Date},         {"fttime", FieldType::Time},         {"ftdatetime", FieldType::DateTime},
        {"fttimestamp", FieldType::DateTime},
    };
    for (const auto& [n, t] : names)
        if (lower == n) return t;
    return FieldType::Unknown;
}

}  // namespace db
