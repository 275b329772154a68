/*
 * Keeps dataset values in typed columns and converts single values between field types and text.
 * Column::Set takes a value already of the column's kind, which ConvertValue can produce, and
 * encodes it as an int64, a double or bytes in the pool; Column::Get decodes it by field type and
 * scale. Calendar values pass through the day and tick functions in both directions, so each pair
 * must stay an exact inverse. Appending or erasing a row must change the null flags and the
 * storage vectors together, or later rows would pair with the wrong data.
 */
#include "platform/db/ColumnStore.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/base/Regional.h"
#include "platform/base/WholeNumber.h"
#include "platform/db/Errors.h"

namespace db {

// Days from the civil calendar (proleptic Gregorian), shifted to the engine's
// epoch 1858-11-17 (Modified Julian Day 0).
std::int64_t DaysFromDate(const Date& d) {
    // The year is counted from March, so that a leap day falls at its end: January and February
    // belong to the year before. For 1970-01-01, y is 1969.
    std::int64_t y = d.year - (d.month <= 2);
    // An era is 400 years. Subtracting 399 first makes the truncating division round down for
    // negative years, so yoe stays within 0..399. 1969 gives era 4 and yoe 369.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    // Day of the March-based year: (153 * m + 2) / 5 is the number of days before month m, March
    // being 0. January is month 10, so 1532 / 5 = 306.
    std::int64_t doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. In the
    // example doe is 135080, and 584388 + 135080 - 719468 = 0.
    std::int64_t unixDays = era * 146097 + doe - 719468;
    return unixDays + 40587;   // 1970-01-01 is MJD 40587
}

// Undoes DaysFromDate step by step. Day 40587 gives z 719468, era 4, doe 135080, yoe 369, doy 306
// and mp 10, which is January 1; the year, 1969 when counted from March, becomes 1970 again.
Date DateFromDays(std::int64_t days) {
    std::int64_t z = days - 40587 + 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    // Takes out the leap days gathered so far before dividing by 365; without this the last days
    // of a four-year or 400-year cycle would fall into the next year.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t m = mp + (mp < 10 ? 3 : -9);
    return Date{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// 01:02:03 with fraction 4 is 3723 seconds, so 37230004 ticks.
std::int64_t TicksFromTime(const Time& t) {
    return ((static_cast<std::int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 10000 + t.fraction;
}

// Peels off the units from the smallest up. The hour is not wrapped and a negative count would
// give negative parts, so ticks must lie from 0 to below kTicksPerDay.
Time TimeFromTicks(std::int64_t ticks) {
    Time t;
    t.fraction = static_cast<int>(ticks % 10000);
    ticks /= 10000;
    t.second = static_cast<int>(ticks % 60);
    ticks /= 60;
    t.minute = static_cast<int>(ticks % 60);
    t.hour = static_cast<int>(ticks / 60);
    return t;
}

// Only the per-row vectors are reserved; the pool still grows as texts arrive, since their total
// size is not known here.
void Column::Reserve(std::size_t rows) {
    nulls.reserve(rows);
    switch (storage) {
        case Storage::Int: ints.reserve(rows); break;
        case Storage::Double: doubles.reserve(rows); break;
        case Storage::Bytes: offsets.reserve(rows); lengths.reserve(rows); break;
    }
}

// A null row takes a placeholder in the storage too, so that one row number indexes the flags and
// the data alike. For bytes it is a slot of length 0, which a later non-empty text cannot reuse.
void Column::AppendNull() {
    switch (storage) {
        case Storage::Int: ints.push_back(0); break;
        case Storage::Double: doubles.push_back(0); break;
        case Storage::Bytes: offsets.push_back(pool.size()); lengths.push_back(0); break;
    }
    nulls.push_back(1);
}

void Column::Set(std::size_t row, const Value& value) {
    if (db::IsNull(value)) {
        // Only the flag changes: the old data stays in its slot, where Get ignores it and a later
        // text may overwrite it.
        nulls[row] = 1;
        return;
    }
    nulls[row] = 0;
    switch (storage) {
        case Storage::Double:
            doubles[row] = std::get<double>(value);
            return;
        case Storage::Bytes: {
            const std::string& bytes =
                std::holds_alternative<Blob>(value) ? std::get<Blob>(value).bytes : std::get<std::string>(value);
            // A shorter value reuses its slot; a longer one goes to the pool's end.
            if (bytes.size() <= lengths[row]) {
                // Same number of bytes out and in, so the offsets of the other rows stay valid.
                // The recorded length shrinks with the text: once "abcdef" has become "xy", the
                // slot counts as 2 bytes and a 3-byte text goes to the end.
                pool.replace(offsets[row], bytes.size(), bytes);
            } else {
                // The bytes of the old slot stay in the pool, unreferenced, until Clear.
                offsets[row] = pool.size();
                pool += bytes;
            }
            lengths[row] = static_cast<std::uint32_t>(bytes.size());
            return;
        }
        case Storage::Int:
            break;
    }
    std::int64_t v = 0;
    switch (type) {
        case FieldType::Boolean: v = std::get<bool>(value) ? 1 : 0; break;
        case FieldType::SmallInt:
        case FieldType::Integer: v = std::get<std::int32_t>(value); break;
        case FieldType::LargeInt: v = std::get<std::int64_t>(value); break;
        // The value's own scale is not stored: Get applies the column's, so both must agree. 12.34
        // at scale 2 is kept as 1234.
        case FieldType::Decimal: v = std::get<Decimal>(value).unscaled; break;
        case FieldType::Date: v = DaysFromDate(std::get<Date>(value)); break;
        case FieldType::Time: v = TicksFromTime(std::get<Time>(value)); break;
        case FieldType::DateTime: {
            const auto& dt = std::get<DateTime>(value);
            // One number holds both parts: 1858-11-18 00:00:01 is 1 * 864000000 + 10000 =
            // 864010000. Dates before the epoch make it negative.
            v = DaysFromDate(dt.date) * kTicksPerDay + TicksFromTime(dt.time);
            break;
        }
        default: break;
    }
    ints[row] = v;
}

// Chooses by field type rather than by storage, because whole numbers, decimals, booleans and
// calendar values share the same vector.
Value Column::Get(std::size_t row) const {
    if (nulls[row]) return Value{};
    switch (type) {
        case FieldType::Boolean: return Value{ints[row] != 0};
        case FieldType::SmallInt:
        case FieldType::Integer: return Value{static_cast<std::int32_t>(ints[row])};
        case FieldType::LargeInt: return Value{ints[row]};
        case FieldType::Decimal: return Value{Decimal{ints[row], scale}};
        case FieldType::Float: return Value{doubles[row]};
        case FieldType::Date: return Value{DateFromDays(ints[row])};
        case FieldType::Time: return Value{TimeFromTicks(ints[row])};
        case FieldType::DateTime: {
            std::int64_t v = ints[row];
            // Rounds down for negative values, so that the ticks left over are never negative. v =
            // -1 gives day -1 and tick 863999999, the last tick of 1858-11-16; plain division
            // would give day 0 and tick -1.
            std::int64_t days = v >= 0 ? v / kTicksPerDay : -((-v + kTicksPerDay - 1) / kTicksPerDay);
            return Value{DateTime{DateFromDays(days), TimeFromTicks(v - days * kTicksPerDay)}};
        }
        // Bytes is only a view into the pool, which a later append may move, so the caller gets a
        // copy.
        case FieldType::Blob: return Value{Blob{std::string(Bytes(row))}};
        default: return Value{std::string(Bytes(row))};
    }
}

// Later rows move down by one, so row numbers held elsewhere shift. The text's bytes stay in the
// pool, as removing them would invalidate the offsets of rows stored behind them.
void Column::Erase(std::size_t row) {
    nulls.erase(nulls.begin() + static_cast<std::ptrdiff_t>(row));
    switch (storage) {
        case Storage::Int: ints.erase(ints.begin() + static_cast<std::ptrdiff_t>(row)); break;
        case Storage::Double: doubles.erase(doubles.begin() + static_cast<std::ptrdiff_t>(row)); break;
        case Storage::Bytes:
            offsets.erase(offsets.begin() + static_cast<std::ptrdiff_t>(row));
            lengths.erase(lengths.begin() + static_cast<std::ptrdiff_t>(row));
            break;
    }
}

// Type, scale and storage are kept, so the column can be filled again at once.
void Column::Clear() {
    ints.clear();
    doubles.clear();
    offsets.clear();
    lengths.clear();
    pool.clear();
    nulls.clear();
}

void ColumnStore::AppendNullRow() {
    for (Column& c : columns) c.AppendNull();
    ++rows;
}

namespace {

std::string FormatDouble(double v) {
    // Whole numbers below 1e15 are written out in full: 100000 gives "100000", where to_chars
    // would choose the shorter "1e+05".
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", v);
        return buffer;
    }
    char buffer[64];
    // Gives the shortest text that reads back as the same double, with a point whatever the
    // locale. No terminating zero is written, hence the end pointer below.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

std::int64_t ParseInteger(const std::string& text) {
    // Spaces may stand around the digits, no other blank.
    const std::size_t first = text.find_first_not_of(' ');
    // A blank text becomes an empty view; substr at npos would throw std::out_of_range instead of
    // the conversion error.
    const std::string_view digits =
        first == std::string::npos ? std::string_view() : std::string_view(text).substr(first, text.find_last_not_of(' ') - first + 1);
    const std::optional<std::int64_t> value = corvexa::ReadWholeNumber<std::int64_t>(digits, {.plus = true});
    if (!value) throw EConversionError("'" + text + "' is not a valid integer");
    return *value;
}

double ParseDouble(const std::string& text) {
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    // from_chars does not accept a leading plus.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    double v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be used up: "1,5" stops at the comma and fails instead of giving 1.
    if (t.empty() || ec != std::errc() || ptr != t.data() + t.size())
        throw EConversionError("'" + text + "' is not a valid number");
    return v;
}

// Null, calendar and blob values end in the last branch and throw, so ConvertValue takes nulls out
// first.
std::int64_t ToInt64(const Value& v) {
    return std::visit(
        [&](const auto& x) -> std::int64_t {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool>) return x ? 1 : 0;
            else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>) return x;
            else if constexpr (std::is_same_v<T, double>) {
                // The bound lies just under 2^63 (about 9.223e18), beyond which llround has no
                // valid result.
                if (!std::isfinite(x) || std::fabs(x) >= 9.2e18) throw EConversionError("Value out of range for an integer");
                // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
                return static_cast<std::int64_t>(std::llround(x));
            } else if constexpr (std::is_same_v<T, Decimal>) {
                double d = x.ToDouble();
                return static_cast<std::int64_t>(std::llround(d));
            } else if constexpr (std::is_same_v<T, std::string>) return ParseInteger(x);
            else throw EConversionError("The value cannot be read as an integer");
        },
        v);
}

double ToDouble(const Value& v) {
    return std::visit(
        [&](const auto& x) -> double {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool>) return x ? 1 : 0;
            else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>) return static_cast<double>(x);
            else if constexpr (std::is_same_v<T, double>) return x;
            else if constexpr (std::is_same_v<T, Decimal>) return x.ToDouble();
            else if constexpr (std::is_same_v<T, std::string>) return ParseDouble(x);
            else throw EConversionError("The value cannot be read as a number");
        },
        v);
}

}  // namespace

// Null gives an empty text, the same as an empty string, so callers that must tell them apart have
// to test for null. Blob bytes are returned unchanged.
std::string ValueToText(const Value& value) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) return {};
            else if constexpr (std::is_same_v<T, bool>) return x ? "True" : "False";
            else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>) return std::to_string(x);
            else if constexpr (std::is_same_v<T, double>) return FormatDouble(x);
            else if constexpr (std::is_same_v<T, Decimal>) return x.ToString();
            else if constexpr (std::is_same_v<T, std::string>) return x;
            else if constexpr (std::is_same_v<T, Blob>) return x.bytes;
            else if constexpr (std::is_same_v<T, Date>) {
                return corvexa::regional::DayMonthYearText(x.day, x.month, x.year);
            } else if constexpr (std::is_same_v<T, Time>) {
                char b[16];
                // The fraction of a second is left out, so this text does not carry the full time
                // back.
                std::snprintf(b, sizeof b, "%02d:%02d:%02d", x.hour, x.minute, x.second);
                return b;
            } else {
                return corvexa::regional::DayMonthYearTimeText(x.date.day, x.date.month, x.date.year, x.time.hour,
                                                               x.time.minute, x.time.second);
            }
        },
        value);
}

// Null passes through unchanged for every target type. A value the target cannot take throws
// rather than turning into a default.
Value ConvertValue(const Value& value, FieldType type, int scale) {
    if (db::IsNull(value)) return value;
    switch (type) {
        case FieldType::Boolean:
            if (auto* s = std::get_if<std::string>(&value)) {
                // Only these exact spellings count; "TRUE" or a padded text throws.
                if (*s == "True" || *s == "true" || *s == "S" || *s == "1") return Value{true};
                if (*s == "False" || *s == "false" || *s == "N" || *s == "0") return Value{false};
                throw EConversionError("'" + *s + "' is not a valid boolean");
            }
            return Value{ToInt64(value) != 0};
        case FieldType::SmallInt:
        case FieldType::Integer: {
            std::int64_t v = ToInt64(value);
            // Checked while still 64 bits wide, so that 2147483648 throws instead of wrapping in
            // the cast.
            if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
                throw EConversionError(std::to_string(v) + " is out of range for an integer field");
            return Value{static_cast<std::int32_t>(v)};
        }
        case FieldType::LargeInt: return Value{ToInt64(value)};
        case FieldType::Float: return Value{ToDouble(value)};
        case FieldType::Decimal: {
            if (auto* d = std::get_if<Decimal>(&value)) {
                // An equal scale returns the digits untouched; only a change of scale goes through
                // a double.
                if (d->scale == scale) return value;
                return Value{Decimal::FromDouble(d->ToDouble(), scale)};
            }
            if (auto* s = std::get_if<std::string>(&value)) {
                Decimal d = Decimal::FromString(*s);
                return Value{d.scale == scale ? d : Decimal::FromDouble(d.ToDouble(), scale)};
            }
            if (std::holds_alternative<std::int32_t>(value) || std::holds_alternative<std::int64_t>(value)) {
                std::int64_t v = ToInt64(value);
                // Whole numbers are scaled in integer arithmetic: 12 at scale 2 has p = 100 and
                // becomes unscaled 1200.
                std::int64_t p = 1;
                for (int i = 0; i < scale; ++i) p *= 10;
                return Value{Decimal{v * p, scale}};
            }
            return Value{Decimal::FromDouble(ToDouble(value), scale)};
        }
        case FieldType::Date:
            if (auto* d = std::get_if<Date>(&value)) return *d;
            if (auto* dt = std::get_if<DateTime>(&value)) return dt->date;
            // Text is read as a date-time and its time part dropped.
            if (auto* s = std::get_if<std::string>(&value)) return DateTime::FromIsoString(*s).date;
            throw EConversionError("The value cannot be read as a date");
        case FieldType::Time:
            if (auto* t = std::get_if<Time>(&value)) return *t;
            if (auto* dt = std::get_if<DateTime>(&value)) return dt->time;
            if (auto* s = std::get_if<std::string>(&value)) return Time::FromIsoString(*s);
            throw EConversionError("The value cannot be read as a time");
        case FieldType::DateTime:
            if (auto* dt = std::get_if<DateTime>(&value)) return *dt;
            if (auto* d = std::get_if<Date>(&value)) return DateTime{*d, Time{}};
            if (auto* s = std::get_if<std::string>(&value)) return DateTime::FromIsoString(*s);
            throw EConversionError("The value cannot be read as a date-time");
        case FieldType::Blob:
            if (auto* b = std::get_if<Blob>(&value)) return *b;
            // Other kinds are stored as their text form, not as raw binary.
            return Value{Blob{ValueToText(value)}};
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::Unknown:
            if (auto* s = std::get_if<std::string>(&value)) return *s;
            return Value{ValueToText(value)};
    }
    return value;
}

}  // namespace db

namespace db {
// Second names for the two conversions above; a change of rules belongs in ConvertValue and
// ValueToText.
Value ConvertToType(const Value& value, FieldType type, int scale) { return ConvertValue(value, type, scale); }
std::string ValueToDisplayText(const Value& value) { return ValueToText(value); }
}  // namespace db
