#pragma once
// Value types of the database layer: calendar values, scaled decimals, field
// types and the tagged value used for parameters and generic field access.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace db {

struct Date {
    int year = 1899, month = 12, day = 30;
    auto operator<=>(const Date&) const = default;
    std::string ToIsoString() const;                      // "YYYY-MM-DD"
    int DayOfWeek() const;                                // 1 = Sunday ... 7 = Saturday
    static Date FromIsoString(std::string_view text);     // "YYYY-MM-DD"; throws EConversionError
};

struct Time {
    int hour = 0, minute = 0, second = 0;
    int fraction = 0;                                     // 1/10000 of a second (the engine's resolution)
    auto operator<=>(const Time&) const = default;
    int Milliseconds() const { return fraction / 10; }
    std::string ToIsoString() const;                      // "hh:nn:ss.zzz"
    static Time FromIsoString(std::string_view text);     // "hh:nn[:ss[.zzz]]"; throws EConversionError
};

struct DateTime {
    Date date;
    Time time;
    auto operator<=>(const DateTime&) const = default;
    std::string ToIsoString() const;                      // "yyyy-mm-dd hh:nn:ss.zzz"
    static DateTime FromIsoString(std::string_view text); // "yyyy-mm-dd[ hh:nn[:ss[.zzz]]]"
};

// Exact decimal as the database keeps NUMERIC/DECIMAL: unscaled * 10^-scale.
struct Decimal {
    std::int64_t unscaled = 0;
    int scale = 0;                                        // digits after the point, 0..18
    double ToDouble() const;
    std::string ToString() const;                         // "-12.50" (always '.' and `scale` digits)
    static Decimal FromDouble(double value, int scale);   // rounded half away from zero
    static Decimal FromString(std::string_view text);     // "-12.5"; throws EConversionError
    bool operator==(const Decimal& other) const;          // numeric equality across scales
};

// Binary large object content (bytes, not text).
struct Blob {
    std::string bytes;
    bool operator==(const Blob&) const = default;
};

enum class FieldType {
    Unknown,
    Boolean,
    SmallInt,   // 16-bit
    Integer,    // 32-bit
    LargeInt,   // 64-bit
    Float,      // double precision
    Decimal,    // NUMERIC/DECIMAL with a scale (money: scale 2)
    String,     // CHAR/VARCHAR (UTF-8)
    Memo,       // text blob (UTF-8)
    Blob,       // binary blob
    Date,
    Time,
    DateTime,   // TIMESTAMP
};

// The conventional names of the types ("ftInteger", "ftLargeInt", "ftFMTBcd",
// "ftString", "ftWideMemo", "ftBlob", "ftDate", "ftTime", "ftDateTime" ...).
// FieldTypeFromName also knows the aliases "ftCurrency", "ftBCD", "ftWideString",
// "ftMemo", "ftTimeStamp", "ftSingle", "ftWord" and answers Unknown otherwise;
// names compare without regard to case.
const char* FieldTypeName(FieldType type);
FieldType FieldTypeFromName(std::string_view name);

// A nullable value of one of the types above (std::monostate is null).
using Value = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, Decimal,
                           std::string, Blob, Date, Time, DateTime>;

inline bool IsNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

// Converts a value to the given field type (texts are parsed: numbers with
// '.', dates "yyyy-mm-dd[ hh:nn:ss]"); a null stays null. Throws
// EConversionError when the value does not fit.
Value ConvertToType(const Value& value, FieldType type, int scale = 0);

// Text of a value as Field::AsString shows it (numbers with '.', dates
// "dd/mm/yyyy", date-times "dd/mm/yyyy hh:nn:ss", times "hh:nn:ss").
std::string ValueToDisplayText(const Value& value);

}  // namespace db
