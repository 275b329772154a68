/*
 * Serializes dataset rows to JSON text gathered in a single string. Both entry points build the
 * list of member names once, in field order; AppendRow then pairs names[i] with field i, and
 * AppendValue picks the JSON form from the field's declared type. The whole-dataset call moves the
 * cursor over the visible rows and puts it back, while the single-row call reads the current row
 * in place. The name style is a process-wide atomic.
 */
#include "platform/db/Json.h"

#include <atomic>

#include <Poco/Base64Encoder.h>

#include <sstream>

#include "platform/base/JsonText.h"
#include "platform/base/Text.h"
#include "platform/db/ColumnStore.h"
#include "platform/db/DataSet.h"

namespace db {
namespace {

std::atomic<JsonNameCase> g_nameCase{JsonNameCase::Lower};

void AppendString(std::string& out, std::string_view text) {
    out += '"';
    corvexa::AppendJsonEscaped(out, text, {.lowerCaseHex = true});
    out += '"';
}

std::string Base64(const std::string& bytes) {
    std::ostringstream stream;
    Poco::Base64Encoder encoder(stream);
    // A line length of 0 turns off Poco's line breaks, so the result is one unbroken run of
    // characters.
    encoder.rdbuf()->setLineLength(0);
    encoder << bytes;
    // Base64 works on groups of three bytes; close() writes an incomplete last group with its
    // padding, so it must come before str(). A single byte "A" gives "QQ==".
    encoder.close();
    return stream.str();
}

std::string MemberName(const std::string& name, JsonNameCase nameCase) {
    if (nameCase == JsonNameCase::Lower) return corvexa::Lower(name);
    if (nameCase == JsonNameCase::Upper) return corvexa::Upper(name);
    return name;
}

void AppendValue(std::string& out, const Field& field) {
    Value v = field.GetValue();
    if (IsNull(v)) {
        out += "null";
        return;
    }
    switch (field.DataType()) {
        case FieldType::Boolean: out += std::get<bool>(v) ? "true" : "false"; return;
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::LargeInt:
        case FieldType::Decimal: out += ValueToText(v); return;
        case FieldType::Float: {
            // JSON has no NaN or infinities, so they become null; d != d holds for NaN alone.
            double d = std::get<double>(v);
            if (d != d || d == 1.0 / 0.0 || d == -1.0 / 0.0) out += "null";
            else out += ValueToText(v);
            return;
        }
        case FieldType::Date: out += '"' + std::get<Date>(v).ToIsoString() + '"'; return;
        case FieldType::Time: out += '"' + std::get<Time>(v).ToIsoString() + '"'; return;
        case FieldType::DateTime: out += '"' + std::get<DateTime>(v).ToIsoString() + '"'; return;
        case FieldType::Blob: AppendString(out, Base64(std::get<Blob>(v).bytes)); return;
        default: AppendString(out, ValueToText(v)); return;
    }
}

void AppendRow(std::string& out, const DataSet& dataSet, const std::vector<std::string>& names) {
    auto& ds = const_cast<DataSet&>(dataSet);
    out += '{';
    for (std::size_t i = 0; i < ds.FieldCount(); ++i) {
        if (i) out += ',';
        AppendString(out, names[i]);
        out += ':';
        AppendValue(out, ds.Fields(i));
    }
    out += '}';
}

std::vector<std::string> Names(DataSet& ds) {
    std::vector<std::string> names;
    // Read once, so that a style change from another thread cannot mix two styles within one list
    // of names.
    JsonNameCase nameCase = g_nameCase.load();
    for (std::size_t i = 0; i < ds.FieldCount(); ++i) names.push_back(MemberName(ds.Fields(i).FieldName(), nameCase));
    return names;
}

}  // namespace

void SetJsonNameCase(JsonNameCase nameCase) { g_nameCase = nameCase; }
JsonNameCase GetJsonNameCase() { return g_nameCase; }

std::string DataSetToJson(DataSet& dataSet) {
    std::string out = "[";
    if (dataSet.Active() && !dataSet.IsEmpty()) {
        auto names = Names(dataSet);
        // Saved before First() moves the cursor, and restored below while the controls are still
        // disabled.
        int position = dataSet.RecNo();
        dataSet.DisableControls();
        bool first = true;
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
            if (!first) out += ',';
            first = false;
            AppendRow(out, dataSet, names);
        }
        dataSet.SetRecNo(position);
        dataSet.EnableControls();
    }
    out += ']';
    return out;
}

std::string CurrentRowToJson(const DataSet& dataSet) {
    std::string out;
    AppendRow(out, dataSet, Names(const_cast<DataSet&>(dataSet)));
    return out;
}

}  // namespace db
