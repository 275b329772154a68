#pragma once
// Dataset to JSON: an array with one object per visible row, members named
// after the fields (lower case by default), in field order. Dates
// "YYYY-MM-DD", times "hh:nn:ss.zzz", date-times "yyyy-mm-dd hh:nn:ss.zzz",
// blobs in Base64, text blobs as text, decimals as JSON numbers, nulls as null.
// Non-ASCII characters are written as UTF-8 (not escaped).
#include <string>

namespace db {

class DataSet;

enum class JsonNameCase { Lower, Upper, AsIs };

// Process-wide name style of the serializer (default: Lower).
void SetJsonNameCase(JsonNameCase nameCase);
JsonNameCase GetJsonNameCase();

// All visible rows from the first; the dataset's position is restored.
std::string DataSetToJson(DataSet& dataSet);
// The current row as one object.
std::string CurrentRowToJson(const DataSet& dataSet);

}  // namespace db
