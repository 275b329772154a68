/*
 * Turns a JSON answer into table records. LoadJSONIntoDataSet empties the table, decides by the
 * first non-blank character whether to parse, and calls LoadRecord for each object; LoadRecord
 * fills the fields by name and sends binary ones through DecodeBase64. The table is emptied first,
 * so a failure does not bring the old records back.
 */
#include "platform/http/RestDataSet.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include <Poco/Base64Decoder.h>
#include <Poco/Exception.h>

#include "platform/base/JsonText.h"
#include "platform/base/Text.h"

namespace http {
namespace {

using corvexa::Lower;

std::string DecodeBase64(const std::string& text, const std::string& fieldName) {
    std::istringstream in(text);
    Poco::Base64Decoder decoder(in);
    std::string bytes;
    try {
        // Stream buffer iterators take the decoded bytes as they are, where formatted reading
        // would skip those that look like blanks.
        bytes.assign(std::istreambuf_iterator<char>(decoder), std::istreambuf_iterator<char>());
    } catch (const Poco::Exception&) {
        throw ERESTClientError("The answer's member for the field " + fieldName + " is not Base64");
    }
    if (decoder.bad()) throw ERESTClientError("The answer's member for the field " + fieldName + " is not Base64");
    return bytes;
}

// Fields whose member is missing, null or nested are not assigned after the Append. Calculated
// fields are passed over even when a member has their name.
void LoadRecord(const corvexa::JsonValue& object, db::MemTable& table) {
    table.Append();
    for (std::size_t i = 0; i < table.FieldCount(); ++i) {
        db::Field& field = table.Fields(i);
        if (field.Calculated()) continue;
        const corvexa::JsonValue* member = object.Find(Lower(field.FieldName()));
        if (!member) member = object.Find(field.FieldName());
        if (!member || member->type == corvexa::JsonValue::Type::Null) continue;
        if (member->type == corvexa::JsonValue::Type::Object || member->type == corvexa::JsonValue::Type::Array)
            continue;  // no field type holds a nested document
        if (field.DataType() == db::FieldType::Blob && member->type == corvexa::JsonValue::Type::String)
            field.SetAsBytes(DecodeBase64(member->text, field.FieldName()));
        else
            field.SetAsString(member->text);
    }
}

}  // namespace

std::size_t LoadJSONIntoDataSet(const RestResponse& response, db::MemTable& table) {
    table.Close();
    table.CreateDataSet();
    const std::string& body = response.Content();
    const auto start = body.find_first_not_of(" \t\r\n");
    // A blank body or plain text, such as an HTML error page, ends here with 0 and an empty table
    // rather than an exception.
    if (start == std::string::npos || (body[start] != '{' && body[start] != '[')) return 0;
    corvexa::JsonValue document;
    try {
        document = corvexa::ParseJson(body);
    } catch (const corvexa::EJsonError&) {
        throw ERESTInvalidJSON("The answer's body is not valid JSON");
    }
    std::size_t loaded = 0;
    if (document.IsObject()) {
        LoadRecord(document, table);
        ++loaded;
    } else {
        for (const auto& element : document.items) {
            // Other elements are skipped and not counted: [1, {"a": 2}, null] loads one record and
            // returns 1.
            if (!element.IsObject()) continue;
            LoadRecord(element, table);
            ++loaded;
        }
    }
    // Appending leaves the table on its last record, so it is moved back for the caller to read
    // from the start.
    if (loaded) table.First();
    return loaded;
}

}  // namespace http
