#pragma once
// Internal: rows of a dataset kept column by column. Whole numbers, decimals
// (unscaled), booleans and calendar values live in one int64 vector, floats in
// a double vector, texts and blobs in one byte pool per column.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Types.h"

namespace db {

// Calendar values as the engine counts them: days since 1858-11-17 and
// 1/10000 s since midnight.
std::int64_t DaysFromDate(const Date& date);
Date DateFromDays(std::int64_t days);
std::int64_t TicksFromTime(const Time& time);
Time TimeFromTicks(std::int64_t ticks);
constexpr std::int64_t kTicksPerDay = 864000000;

enum class Storage { Int, Double, Bytes };

inline Storage StorageOf(FieldType type) {
    switch (type) {
        case FieldType::Float: return Storage::Double;
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::Blob:
        case FieldType::Unknown: return Storage::Bytes;
        default: return Storage::Int;
    }
}

struct Column {
    FieldType type = FieldType::Unknown;
    int scale = 0;
    Storage storage = Storage::Bytes;
    std::vector<std::int64_t> ints;
    std::vector<double> doubles;
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint32_t> lengths;
    std::string pool;
    std::vector<std::uint8_t> nulls;

    void Reserve(std::size_t rows);
    void AppendNull();
    void AppendInt(std::int64_t v) { ints.push_back(v); nulls.push_back(0); }
    void AppendDouble(double v) { doubles.push_back(v); nulls.push_back(0); }
    void AppendBytes(const char* data, std::size_t size) {
        offsets.push_back(pool.size());
        lengths.push_back(static_cast<std::uint32_t>(size));
        pool.append(data, size);
        nulls.push_back(0);
    }
    bool IsNull(std::size_t row) const { return nulls[row] != 0; }
    std::string_view Bytes(std::size_t row) const { return std::string_view(pool).substr(offsets[row], lengths[row]); }
    // Stores a value already of this column's kind (see Field::SetValue).
    void Set(std::size_t row, const Value& value);
    Value Get(std::size_t row) const;
    void Erase(std::size_t row);
    void Clear();
};

struct ColumnStore {
    std::vector<Column> columns;
    std::size_t rows = 0;
    void AppendNullRow();
};

// Converts a value to the given field type (EConversionError when it cannot).
Value ConvertValue(const Value& value, FieldType type, int scale);
// Text form used by Field::AsString.
std::string ValueToText(const Value& value);

}  // namespace db
