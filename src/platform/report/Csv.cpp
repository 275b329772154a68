/*
 * Splits CSV text into records, works out a type for each column and turns fields into values.
 * CsvSeparator picks the delimiter from the header line, and CsvRecords::Next then pulls one
 * record at a time from a stream buffer. CsvColumnTypes gathers what Note sees in each column, so
 * Final is settled only after the last row has been noted. CsvValue converts a field once its
 * column type is known.
 */
#include "platform/report/Csv.h"

#include "platform/report/Errors.h"

namespace report {

namespace {

FieldType TypeOf(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Integer: return FieldType::Integer;
    case Value::Kind::Number: return FieldType::Number;
    case Value::Kind::Date: return FieldType::Date;
    case Value::Kind::DateTime: return FieldType::DateTime;
    case Value::Kind::Bool: return FieldType::Boolean;
    default: return FieldType::Text;
    }
}

}  // namespace

char CsvSeparator(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::string_view header = text.substr(0, text.find_first_of("\r\n"));
    return header.find(';') != std::string_view::npos ? ';' : ',';
}

// Works character by character, so quoted fields may hold separators and line breaks. A false
// return means the input has run out.
bool CsvRecords::Next(std::vector<std::string>& record) {
    constexpr auto kEnd = std::streambuf::traits_type::eof();
    record.clear();
    std::string field;
    bool inQuotes = false, quotedField = false, any = false;
    for (;;) {
        const auto got = source_.sbumpc();
        if (got == kEnd) {
            if (inQuotes) throw ReportException("CSV text ends inside a quoted field");
            // Input ending in a line break adds no extra record, while "a," at the end still gives
            // two fields, the second empty.
            if (!any && field.empty() && record.empty()) return false;
            record.push_back(std::move(field));
            return !(record.size() == 1 && record[0].empty());
        }
        const char c = static_cast<char>(got);
        if (inQuotes) {
            if (c != '"') {
                // Peeks before consuming: a doubled quote stands for one, so "a""b" yields a"b,
                // and a lone quote closes the quoted part.
                field.push_back(c);
            } else if (source_.sgetc() == '"') {
                source_.sbumpc();
                field.push_back('"');
            } else {
                inQuotes = false;
            }
            continue;
        }
        // A quote opens quoting only at the start of a field; in 5" it is kept as an ordinary
        // character.
        if (c == '"' && field.empty() && !quotedField) {
            inQuotes = quotedField = any = true;
            continue;
        }
        if (c == separator_) {
            record.push_back(std::move(field));
            field.clear();
            quotedField = false;
            any = true;
            continue;
        }
        if (c == '\r' || c == '\n') {
            // Takes CR LF as one line end; otherwise the LF would be read as a further blank line.
            if (c == '\r' && source_.sgetc() == '\n') source_.sbumpc();
            record.push_back(std::move(field));
            field.clear();
            quotedField = false;
            if (record.size() == 1 && record[0].empty()) {  // a blank line
                record.clear();
                any = false;
                continue;
            }
            return true;
        }
        field.push_back(c);
        any = true;
    }
}

void CsvColumnTypes::CheckWidth(const std::vector<std::string>& row, std::int64_t record) const {
    // Shorter rows pass. Note indexes types_ unchecked, so a wider row must be stopped here first.
    if (row.size() > types_.size())
        throw ReportException("CSV line " + std::to_string(record) + " has " + std::to_string(row.size()) +
                              " fields; the header has " + std::to_string(types_.size()));
}

Value CsvColumnTypes::Note(std::size_t column, const std::string& text) {
    if (text.empty()) return Value::Null();
    Value v = ParseTypedText(text);
    if (v.IsNull()) return v;
    const FieldType t = TypeOf(v);
    FieldType& declared = types_[column];
    if (declared == FieldType::Unknown) {
        declared = t;
    } else if (declared != t) {
        // Integer and Number widen to Number; any other mix, such as Integer then Date, becomes
        // Text and stays Text.
        const bool numeric = (declared == FieldType::Integer || declared == FieldType::Number) &&
                             (t == FieldType::Integer || t == FieldType::Number);
        declared = numeric ? FieldType::Number : FieldType::Text;
    }
    return v;
}

FieldType CsvColumnTypes::Final(std::size_t column) const {
    const FieldType t = types_[column];
    return t == FieldType::Unknown ? FieldType::Text : t;
}

Value CsvValue(const std::string& text, FieldType columnType) {
    if (text.empty()) return Value::Null();
    // A Text column keeps digits as written, even if they would parse as a number.
    return columnType == FieldType::Text ? Value::Text(text) : ParseTypedText(text);
}

}  // namespace report
